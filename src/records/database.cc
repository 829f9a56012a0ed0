#include "records/database.h"
#include "driver/run_context.h"
namespace vorn {
void LoadScannedRoms(RunContext& ctx) { BuildCatalogueTally(&ctx.tally); }
bool ReadDatabase(RunContext&) { return false; }
}  // namespace vorn
