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

// Makes the image buffer able to take n bytes; the buffer only grows. A grown buffer keeps the
// first `keep` bytes of the old one. Returns whether it holds data afterwards (false after a
// failed allocation, which has been reported).
bool EnsureCapacity(RunContext& ctx, uint32_t n, uint32_t keep = 0);

}  // namespace vorn
