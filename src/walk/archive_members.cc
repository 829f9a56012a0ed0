// Images inside ZIP and RAR archives. Until the archive readers exist, an archive takes the
// plain-file route, which passes it over unless its name ends with an image extension.
#include "core/run_context.h"
#include "walk/dispatch.h"

namespace vorn {

void DispatchZipArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const std::string& workingName) {
  ctx.currentImage.containerExtension = ".zip";
  (void)workingName;
  DispatchPlainFile(ctx, name, size);
}

void DispatchRarArchive(RunContext& ctx, const std::string& name, uint32_t size,
                        const std::string& workingName) {
  ctx.currentImage.containerExtension = ".rar";
  (void)workingName;
  DispatchPlainFile(ctx, name, size);
}

}  // namespace vorn
