// The walk of the collection tree.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

// Enumerates dir (always ".", the current directory) and hands every file to the dispatcher by
// its bare name. Subfolders are entered only in the descending modes, never when hidden, when
// they are symbolic links, or when they hold a "_noscan" marker file. The current directory
// after the call equals the one before it.
void Walk(RunContext& ctx, const std::string& dir);

}  // namespace vorn
