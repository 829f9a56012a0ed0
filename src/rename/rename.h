// Giving identified files their catalogue names: the rename folder, group folders, in-place
// renaming with parking of clashes, the duplicates folder, and the copy-out mode.
#pragma once

#include <optional>
#include <string>

namespace vorn {

struct RunContext;

// Longest target path a move is asked to make.
inline constexpr size_t kMaxTargetPath = 259;

// Logs the change and moves (or, in list runs, only counts) the found file of a catalogue row
// (-1: none, which only a copy-out run handles), named relative to the current directory. A file is never moved over
// another: clashes are parked for a second pass (in place) or go to the duplicates folder.
void RenameIdentifiedFile(RunContext& ctx, int row, const std::string& foundName);

// Creates the rename folder and every group folder below it. Returns false after the first
// folder that could not be created (reported on standard error).
bool CreateGroupFolders(RunContext& ctx);

// The next name of the two-digit counter kept in the last two characters of name (it eats
// into the extension and ends at 99); nothing when the counter is used up.
std::optional<std::string> NextTemporaryName(RunContext& ctx, const std::string& name);

// "N64Ren", "N64Dupes".
std::string RenameFolderName();
std::string DupesFolderName();

}  // namespace vorn
