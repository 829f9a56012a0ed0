// Giving identified files their catalogue names.
#pragma once

#include <string>

namespace vorn {

struct RunContext;

// Looks the checksum text up, logs the change and moves (or, in list runs, only counts) the
// found file, which is named relative to the current directory.
void RenameIdentifiedFile(RunContext& ctx, const char* crcText, const std::string& foundName);

}  // namespace vorn
