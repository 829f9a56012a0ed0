// The rename step. Until moving lands, an identified image goes no further than its checksum.
#include "rename/rename.h"

#include "driver/run_context.h"

namespace vorn {

void RenameIdentifiedFile(RunContext& ctx, const char* crcText, const std::string& foundName) {
  (void)ctx;
  (void)crcText;
  (void)foundName;
}

}  // namespace vorn
