// Paths on POSIX systems. The program keeps the Windows form: paths are turned into the
// system's form at the system call and handed back with backslashes, so "/home/u/roms" is seen
// as "\home\u\roms".
//
// Every path handed out leads back to what it came from:
// - A real backslash or the escape byte 0x01 in a name is handed out as 0x01 followed by '/' or
//   by a second 0x01; neither pair can come from anything else, so the mapping is one to one and
//   names without those bytes look exactly as they are.
// - A folder handed out as the current directory, or held for the run, is kept open, and a path
//   that starts with it is resolved against the open folder rather than by its text: a path
//   longer than the system takes, or a folder moved away since, still leads to the folder the
//   program was given.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace vorn {

std::string ToNative(const std::string& path);
std::string FromNative(const std::string& native);

// The parent of a native path ("." when there is none, "/" for a name in the root) and its
// last component.
std::string ParentOf(const std::string& native);
std::string LastComponent(const std::string& native);

// A path as the system calls take it: a folder to resolve against and a path relative to it
// (or absolute, with AT_FDCWD).
struct SysPath {
  int dir = AT_FDCWD;
  std::string path;
};

// Folders kept open under the Windows paths they were handed out by. Those held for the run
// stay; the current folders the walk is handed come and go, the oldest first, so that a deep
// walk does not hold a descriptor for every folder it passed. Safe to use from several threads.
class FolderAnchors {
 public:
  FolderAnchors() = default;
  ~FolderAnchors();
  FolderAnchors(const FolderAnchors&) = delete;
  FolderAnchors& operator=(const FolderAnchors&) = delete;

  // Keeps the folder at native (relative to dir) open under windowsPath: for the whole run when
  // hold is set, else as one of the walk's folders. A held folder stays the one it was held
  // for: the same path handed out later does not replace it. False when the folder cannot be
  // opened (errno tells why).
  bool Keep(const std::string& windowsPath, int dir, const std::string& native, bool hold);

  // An absolute path that starts with a folder kept here is taken relative to that open
  // folder (the longest such); every other path goes to the system as it is.
  SysPath Resolve(const std::string& path);

 private:
  struct Anchor {
    std::string path;  // Windows form, as handed out
    int fd;
    bool held;
  };
  // How many of the walk's folders are kept; beyond it the oldest goes.
  static constexpr size_t kMaxRemembered = 64;

  std::mutex mutex_;
  std::vector<Anchor> anchors_;
};

}  // namespace vorn
