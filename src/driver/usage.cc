#include "driver/usage.h"
#include "driver/run_context.h"
namespace vorn {
void ShowUsage(RunContext&) {}
}  // namespace vorn
