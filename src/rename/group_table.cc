#include "rename/group_table.h"
#include "driver/run_context.h"
namespace vorn {
void LoadGroupTable(RunContext&) {}
int MatchGroup(const GroupTable&, int) { return -1; }
}  // namespace vorn
