// Moves and copies on Windows that never replace an existing name.
#pragma once

#include <string>

namespace vorn {

// Renames from to to, failing with ERROR_ALREADY_EXISTS on an existing target. To another
// volume, a complete copy takes the target's name and only then does the original go.
bool MoveNoReplace(const std::string& from, const std::string& to);

// Makes a copy of from at to without ever replacing anything: CopyFileA fills a temporary name
// beside the target, which takes the target's name (MoveFileExA without replacing, in one
// folder) only when complete. A run killed half-way leaves no short file under the real name.
bool CopyNoReplace(const std::string& from, const std::string& to);

}  // namespace vorn
