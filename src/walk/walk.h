// The walk of the collection tree and the name helpers of the dispatcher.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

// Enumerates dir (always ".", the current directory) and hands every file to the dispatcher;
// the current directory after the call equals the one before it.
void Walk(RunContext& ctx, const std::string& dir);

// Makes the image buffer able to take n bytes; the buffer only grows.
void EnsureCapacity(RunContext& ctx, uint32_t n);

}  // namespace vorn
