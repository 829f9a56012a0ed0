// Moves and copies on POSIX systems that never replace an existing name.
#pragma once

#include "platform/paths_posix.h"

namespace vorn {

// Renames from to to, failing with EEXIST on any existing target, a folder included; a move
// onto its own name succeeds and changes nothing. Across file systems, a complete copy takes
// the target's name (a symbolic link moves as a link) and only then does the original go.
bool MoveNoReplace(const SysPath& from, const SysPath& to);

// Makes a copy of from at to without ever replacing anything: the bytes (or, with keepLinks, a
// symbolic link itself) go to a temporary name beside the target, which takes the target's
// name only when complete. A run killed half-way leaves no short file under the real name.
bool CopyNoReplace(const SysPath& from, const SysPath& to, bool keepLinks);

}  // namespace vorn
