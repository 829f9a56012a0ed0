// Paths on Windows, which the platform hands to the system's calls unchanged.
#pragma once

#include <string>

namespace vorn {

// The folder part of a path with its trailing separator, or "" for a bare name.
inline std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace vorn
