// The Have, Miss and duplicate lists.
#include "records/reports.h"

#include "driver/run_context.h"

namespace vorn {

void WriteMissReport(RunContext& ctx) { (void)ctx; }
void WriteHaveReport(RunContext& ctx) { (void)ctx; }

}  // namespace vorn
