// The platform layer on POSIX systems. Its parts are files of their own: the mapping of paths
// and the folders kept open (paths_posix.h), the current folder however long its path
// (current_dir_posix.h), moves and copies that never replace (moves_posix.h), whole-file and
// batch reads (reads_posix.h), and streams that no file stands behind (streams_posix.h). This
// file holds the error record, the opening, listing and locking of files, and the one object
// that serves them all.
//
// Only regular files are opened, and never in a way that can block: a FIFO, a device or a
// socket is refused as a file that cannot be opened.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/current_dir_posix.h"
#include "platform/last_error_posix.h"
#include "platform/moves_posix.h"
#include "platform/paths_posix.h"
#include "platform/platform.h"
#include "platform/reads_posix.h"
#include "platform/regular_file_posix.h"
#include "platform/streams_posix.h"

namespace vorn {
namespace {

PlatformError ErrorOf(int err) {
  switch (err) {
    case EEXIST:
    case ENOTEMPTY:
      return PlatformError::kAlreadyExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return PlatformError::kAccessDenied;
    default:
      return PlatformError::kOther;
  }
}

// The error of the last failed call, for the thread that made it.
thread_local PlatformError lastError = PlatformError::kNone;

}  // namespace

bool FailWithErrno(int err) {
  lastError = ErrorOf(err);
  errno = err;
  return false;
}

PlatformError ThisThreadsLastError() { return lastError; }

int OpenRegular(const SysPath& p, int flags, mode_t perms, bool truncate, struct stat* opened) {
  int fd = openat(p.dir, p.path.c_str(), flags | kNoWaitOpenFlags, perms);
  if (fd < 0) return FailWithErrno(errno), -1;
  struct stat own;
  struct stat& st = opened != nullptr ? *opened : own;
  int err = NotRegularFile(fd, &st);
  // O_NONBLOCK stays: it changes nothing for reads and writes of a regular file.
  if (err == 0 && truncate && ftruncate(fd, 0) != 0) err = errno;
  if (err != 0) {
    close(fd);
    return FailWithErrno(err), -1;
  }
  return fd;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<uint64_t>(st.st_size);
  identity.modified = st.st_mtim.tv_sec * int64_t{1000000000} + st.st_mtim.tv_nsec;
  identity.changed = st.st_ctim.tv_sec * int64_t{1000000000} + st.st_ctim.tv_nsec;
  return identity;
}

namespace {

void FillEntryNames(const std::string& name, DirEntry* entry) {
  entry->name = FromNative(name);
  entry->isDots = name == "." || name == "..";
  entry->isHidden = !entry->isDots && !name.empty() && name[0] == '.';
}

void FillEntryFromStat(int dirFd, const char* path, const std::string& name, struct stat* st,
                       DirEntry* entry) {
  FillEntryNames(name, entry);
  entry->isLink = S_ISLNK(st->st_mode);
  if (entry->isLink) {
    struct stat target;
    if (fstatat(dirFd, path, &target, 0) == 0) *st = target;  // a dangling link stays a link
  }
  entry->isDirectory = S_ISDIR(st->st_mode);
  entry->size = SaturatedSize(static_cast<uint64_t>(st->st_size));
  entry->sizeKnown = true;
}

// An entry of a folder being read. Its kind comes from the folder itself where the file
// system gives it (d_type); only links and kinds it does not tell get an fstatat. The size of a
// file found that way is left for FileSize, asked only for files the walk wants.
bool FillEntryFromListing(int dirFd, const struct dirent* d, DirEntry* entry) {
  switch (d->d_type) {
    case DT_DIR:
      FillEntryNames(d->d_name, entry);
      entry->isDirectory = true;
      return true;
    case DT_REG:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      FillEntryNames(d->d_name, entry);
      return true;
    default: {
      struct stat st;
      if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
      FillEntryFromStat(dirFd, d->d_name, d->d_name, &st, entry);
      return true;
    }
  }
}

class PosixPlatform : public Platform {
 public:
  // Files and folders.
  bool GetCurrentDir(std::string* path) override {
    std::string native;
    if (!CurrentDirectory(&native)) return false;
    *path = FromNative(native);
    anchors_.Keep(*path, AT_FDCWD, ".", false);
    return true;
  }

  bool SetCurrentDir(const std::string& path) override {
    const SysPath p = anchors_.Resolve(path);
    if (p.dir == AT_FDCWD) {
      if (chdir(p.path.c_str()) != 0) return FailWithErrno(errno);
      return true;
    }
    int fd = openat(p.dir, p.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailWithErrno(errno);
    int result = fchdir(fd);
    int err = errno;
    close(fd);
    return result == 0 || FailWithErrno(err);
  }

  std::string ProgramPath() override {
    const std::string native = ProgramFile();
    return native.empty() ? std::string() : FromNative(native);
  }

  bool HoldFolder(const std::string& path) override {
    std::string folder = path;
    if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    const SysPath p = anchors_.Resolve(folder);
    return anchors_.Keep(folder, p.dir, p.path, true) || FailWithErrno(errno);
  }

  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override {
    entries->clear();
    static constexpr char kAll[] = "*.*";
    bool wholeDir = pattern == kAll ||
                    (pattern.size() > 3 && pattern.compare(pattern.size() - 4, 4, "\\*.*") == 0);
    if (!wholeDir) {
      const SysPath p = anchors_.Resolve(pattern);
      DirEntry entry;
      struct stat st;
      if (fstatat(p.dir, p.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return FailWithErrno(errno);
      }
      FillEntryFromStat(p.dir, p.path.c_str(), LastComponent(p.path), &st, &entry);
      entries->push_back(entry);
      return true;
    }
    const SysPath p = anchors_.Resolve(pattern == kAll ? std::string(".")
                                                       : pattern.substr(0, pattern.size() - 4));
    int fd = openat(p.dir, p.path.empty() ? "/" : p.path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return FailWithErrno(errno);
    DIR* handle = fdopendir(fd);
    if (handle == nullptr) {
      int err = errno;
      close(fd);
      return FailWithErrno(err);
    }
    while (struct dirent* d = readdir(handle)) {
      DirEntry entry;
      if (FillEntryFromListing(fd, d, &entry)) entries->push_back(std::move(entry));
    }
    closedir(handle);
    // Deliver in name order, as the Windows file systems the collection format grew up on do,
    // so that runs are repeatable.
    std::sort(entries->begin(), entries->end(), [](const DirEntry& a, const DirEntry& b) {
      int c = strcasecmp(a.name.c_str(), b.name.c_str());
      return c != 0 ? c < 0 : a.name < b.name;
    });
    return !entries->empty();
  }

  bool FileSize(const std::string& path, uint32_t* size) override {
    const SysPath p = anchors_.Resolve(path);
    struct stat st;
    if (fstatat(p.dir, p.path.c_str(), &st, 0) != 0) return FailWithErrno(errno);
    *size = SaturatedSize(static_cast<uint64_t>(st.st_size));
    return true;
  }

  bool MakeDir(const std::string& path) override {
    const SysPath p = anchors_.Resolve(path);
    if (mkdirat(p.dir, p.path.c_str(), 0777) != 0) return FailWithErrno(errno);
    return true;
  }

  bool MakeOwnDir(const std::string& path) override {
    const SysPath p = anchors_.Resolve(path);
    if (mkdirat(p.dir, p.path.c_str(), 0700) != 0) return FailWithErrno(errno);
    return true;
  }

  bool CanWriteFolder(const std::string& path) override {
    const SysPath p = anchors_.Resolve(path);
    return faccessat(p.dir, p.path.empty() ? "/" : p.path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
  }

  bool Move(const std::string& from, const std::string& to) override {
    return MoveNoReplace(anchors_.Resolve(from), anchors_.Resolve(to));
  }

  bool Replace(const std::string& from, const std::string& to) override {
    const SysPath src = anchors_.Resolve(from), dst = anchors_.Resolve(to);
    // Only a regular file is replaced: a FIFO, a device or a folder of the name stays, and so
    // does a file with other names (hard links), which would go on showing the old bytes.
    struct stat st;
    if (fstatat(dst.dir, dst.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
      return FailWithErrno(EEXIST);
    }
    if (renameat(src.dir, src.path.c_str(), dst.dir, dst.path.c_str()) != 0) {
      return FailWithErrno(errno);
    }
    return true;
  }

  bool Remove(const std::string& path) override {
    const SysPath p = anchors_.Resolve(path);
    if (unlinkat(p.dir, p.path.c_str(), 0) != 0) return FailWithErrno(errno);
    return true;
  }

  bool Copy(const std::string& from, const std::string& to) override {
    return CopyNoReplace(anchors_.Resolve(from), anchors_.Resolve(to), false);
  }

  PlatformError LastError() override { return ThisThreadsLastError(); }

  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    int flags = 0;
    bool truncate = false;
    char stdioMode[4] = {mode[0], 'b', '\0', '\0'};
    switch (mode[0]) {
      case 'r':
        flags = O_RDONLY;
        break;
      case 'w':
        flags = O_WRONLY | O_CREAT;
        truncate = true;
        break;
      case 'a':
        flags = O_WRONLY | O_CREAT | O_APPEND;
        break;
      default:
        FailWithErrno(EINVAL);
        return nullptr;
    }
    bool noLinks = false;
    for (const char* m = mode + 1; *m != '\0'; ++m) {
      if (*m == '+') {
        flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        stdioMode[2] = '+';
      } else if (*m == 'x') {
        flags |= O_EXCL | O_CREAT;
      } else if (*m == 'n') {
        flags |= O_NOFOLLOW;
        noLinks = true;
      }
    }
    // A newly made file gets the permissions a C library's fopen gives it. A file with other
    // names (hard links) is refused for writing under "n" before anything is cut from it: its
    // bytes are another name's too, which may lie anywhere on the file system.
    const bool writing = (flags & (O_WRONLY | O_RDWR)) != 0;
    struct stat st;
    int fd = OpenRegular(anchors_.Resolve(path), flags, 0666, truncate && !(noLinks && writing),
                         &st);
    if (fd < 0) return nullptr;
    if (noLinks && writing) {
      if (st.st_nlink > 1 || (truncate && ftruncate(fd, 0) != 0)) {
        const int err = st.st_nlink > 1 ? EMLINK : errno;
        close(fd);
        FailWithErrno(err);
        return nullptr;
      }
    }
    std::FILE* file = fdopen(fd, stdioMode);
    if (file == nullptr) {
      int err = errno;
      close(fd);
      FailWithErrno(err);
    }
    return file;
  }

  bool FinalPath(const std::string& path, std::string* finalPath) override {
    std::string native = ToNative(path);
    // As many links in a chain as the system's own lookup follows.
    for (int step = 0; step < 40; ++step) {
      if (char* real = realpath(native.c_str(), nullptr)) {
        *finalPath = FromNative(real);
        std::free(real);
        return true;
      }
      if (errno != ENOENT) return FailWithErrno(errno);
      // The last component is missing, or is a link to a missing name: follow it by hand.
      char target[4096];
      ssize_t n = readlink(native.c_str(), target, sizeof target - 1);
      if (n < 0) {
        if (errno != EINVAL && errno != ENOENT) return FailWithErrno(errno);
        char* folder = realpath(ParentOf(native).c_str(), nullptr);
        if (folder == nullptr) return FailWithErrno(errno);
        std::string joined = folder;
        std::free(folder);
        if (joined.back() != '/') joined += '/';
        *finalPath = FromNative(joined + LastComponent(native));
        return true;
      }
      std::string link(target, static_cast<size_t>(n));
      native = link[0] == '/' ? link : ParentOf(native) + "/" + link;
    }
    return FailWithErrno(ELOOP);
  }

  bool ReadLink(const std::string& path, std::string* target) override {
    const SysPath p = anchors_.Resolve(path);
    // A link's text fits when the buffer has room to spare (the system cuts it off silently).
    std::string text(256, '\0');
    for (;;) {
      const ssize_t n = readlinkat(p.dir, p.path.c_str(), text.data(), text.size());
      if (n < 0) return FailWithErrno(errno);
      if (static_cast<size_t>(n) < text.size()) {
        text.resize(static_cast<size_t>(n));
        break;
      }
      text.resize(text.size() * 2);
    }
    *target = FromNative(text);
    return true;
  }

  bool LockFile(std::FILE* file, int waitMilliseconds) override {
    const int fd = fileno(file);
    struct timespec now, deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += waitMilliseconds / 1000;
    deadline.tv_nsec += (waitMilliseconds % 1000) * 1000000L;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return FailWithErrno(errno);
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long left =
          (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
      if (left <= 0) return FailWithErrno(EWOULDBLOCK);
      struct timespec pause = {0, 20 * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }

  bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) override {
    // Read-ahead threads call this: it leaves the last error alone.
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    *identity = IdentityOf(st);
    return true;
  }

  bool IdentifyFile(const std::string& path, FileIdentity* identity) override {
    const SysPath p = anchors_.Resolve(path);
    struct stat st;
    if (fstatat(p.dir, p.path.c_str(), &st, 0) != 0) return FailWithErrno(errno);
    *identity = IdentityOf(st);
    return true;
  }

  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                       bool* known) override {
    // The fstat that makes sure the file is a regular one also gives its identity.
    struct stat st;
    *known = false;
    const int fd = OpenRegular(anchors_.Resolve(path), O_RDONLY, 0, false, &st);
    if (fd < 0) return nullptr;
    if (identity != nullptr) {
      *identity = IdentityOf(st);
      *known = true;
    }
    return std::make_unique<DescriptorInput>(fd);
  }

  std::FILE* OpenMemoryWriter(const char* /*mode*/,
                              std::unique_ptr<MemoryCapture>* capture) override {
    return OpenMemstreamWriter(capture);
  }
  std::FILE* OpenMemoryReader(const std::string& bytes, const char* /*mode*/) override {
    return OpenFmemReader(bytes);
  }

  // The process's streams, processors and libraries.
  bool IsTerminal(std::FILE* stream) override { return isatty(fileno(stream)) == 1; }

  int UsableProcessors() override {
#ifdef __linux__
    // The processors this process may run on, which taskset and container limits narrow.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
  }

  std::FILE* OpenHookedStream(std::FILE* target, bool lineBuffered, void (*beforeWrite)(void*),
                              void* context) override {
    return OpenCookieStream(target, lineBuffered, beforeWrite, context);
  }

  std::string EnvironmentValue(const char* name) override {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
  }

  void* OpenLibrary(const std::string& name) override {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* FindSymbol(void* library, const char* name) override { return dlsym(library, name); }
  void CloseLibrary(void* library) override { dlclose(library); }

  // Batch reads.
  std::unique_ptr<BatchReader> OpenBatchReader(size_t maxFiles) override {
    return OpenRingReader(anchors_, maxFiles);
  }

 private:
  FolderAnchors anchors_;
};

}  // namespace

std::unique_ptr<Platform> MakeSystemPlatform() { return std::make_unique<PosixPlatform>(); }

char* ReadTextLine(char* buffer, int size, std::FILE* file) {
  if (std::fgets(buffer, size, file) == nullptr) return nullptr;
  // Text files written on Windows end their lines with CR LF; read as Windows' text mode reads
  // them, the CR is not part of the line.
  size_t length = std::strlen(buffer);
  if (length >= 2 && buffer[length - 2] == '\r' && buffer[length - 1] == '\n') {
    buffer[length - 2] = '\n';
    buffer[length - 1] = '\0';
  }
  return buffer;
}

}  // namespace vorn
