// The usage screen: banner, keyword help, a pause for Enter, and the list of output files.
#pragma once

namespace vorn {

struct RunContext;

void ShowUsage(RunContext& ctx);

}  // namespace vorn
