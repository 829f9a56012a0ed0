// Joining of images stored split into numbered (game.1, game.2, ...) or lettered
// (SFxxxA.078, SFxxxB.078, ...) part files.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

// Appends the parts that follow sourceName (the first part, already in the image buffer with
// `length` bytes) and writes the joined image beside them as a ".smd" file, never over an
// existing file. Returns the joined length.
uint32_t JoinMultipart(RunContext& ctx, const std::string& sourceName, uint32_t length);

}  // namespace vorn
