// The current folder and the program's own file on POSIX systems, as native paths.
#pragma once

#include <string>

namespace vorn {

// The current folder as an absolute native path, however long it is: the system's own answer
// where it gives one, else built by climbing ".." and finding each folder in its parent.
bool CurrentDirectory(std::string* native);

// The running program file as an absolute native path, or "" when the system cannot tell it.
std::string ProgramFile();

}  // namespace vorn
