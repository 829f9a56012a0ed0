// The current folder on POSIX systems, however long its path, and the program's own file.
#include "platform/current_dir_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/last_error_posix.h"
#include "platform/paths_posix.h"

namespace vorn {

bool CurrentDirectory(std::string* native) {
  if (char* cwd = getcwd(nullptr, 0)) {
    *native = cwd;
    std::free(cwd);
    return (*native)[0] == '/' || FailWithErrno(ENOENT);  // "(unreachable)" is no path
  }
  if (errno != ENAMETOOLONG && errno != ERANGE) return FailWithErrno(errno);
  std::string path;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FailWithErrno(errno);
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat here, parentSt;
    int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0 || fstat(fd, &here) != 0 || fstat(parent, &parentSt) != 0) break;
    close(fd);
    fd = parent;
    if (here.st_dev == parentSt.st_dev && here.st_ino == parentSt.st_ino) {
      close(fd);
      *native = path.empty() ? "/" : path;
      return true;
    }
    DIR* d = fdopendir(dup(parent));
    if (d == nullptr) break;
    std::string name;
    while (struct dirent* e = readdir(d)) {
      struct stat st;
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (fstatat(parent, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == here.st_dev &&
          st.st_ino == here.st_ino) {
        name = e->d_name;
        break;
      }
    }
    closedir(d);
    if (name.empty()) break;
    path = "/" + name + path;
  }
  close(fd);
  return FailWithErrno(ENOENT);
}

std::string ProgramFile() {
  // The kernel's own record of the running file; where /proc is missing or the path is longer
  // than it reports, the name the program was started by, taken from where it was started
  // (this is asked at start, before the walk moves anywhere).
  std::string native;
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    native.assign(buffer.data(), static_cast<size_t>(n));
  } else if (const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
    // A program started through a descriptor is named by it ("/dev/fd/3"), which says nothing
    // of its folder.
    if (std::strncmp(started, "/dev/fd/", 8) == 0 || std::strncmp(started, "/proc/", 6) == 0) {
      return "";
    }
    if (started[0] == '/') {
      native = started;
    } else if (std::strchr(started, '/') != nullptr && CurrentDirectory(&native)) {
      native += std::string(native == "/" ? "" : "/") + started;
    }
    // Where the kernel's record can still tell the running file, though not its path, the name
    // must lead to that very file: one moved or replaced since the start is no folder of ours.
    struct stat running, named;
    if (!native.empty() && stat("/proc/self/exe", &running) == 0 &&
        (stat(native.c_str(), &named) != 0 || named.st_dev != running.st_dev ||
         named.st_ino != running.st_ino)) {
      native.clear();
    }
  }
  return native;
}

}  // namespace vorn
