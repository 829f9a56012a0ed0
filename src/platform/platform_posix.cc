// The platform layer on POSIX systems. Paths keep their Windows form in the program: this
// layer turns backslashes into slashes at the system call and hands paths back with
// backslashes, so "/home/u/roms" is seen as "\home\u\roms".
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

#include "platform/platform.h"

#ifdef __linux__
#include <linux/fs.h>  // RENAME_NOREPLACE
#include <sys/syscall.h>
#endif

namespace vorn {
namespace {

std::string ToNative(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::string FromNative(const std::string& path) {
  std::string windows = path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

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

// Splits "dir/name" into its parent ("." when there is none) and last component.
std::string ParentOf(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

std::string LastComponent(const std::string& native) {
  size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A move of a file onto its own name, which Windows accepts as a no-op.
bool IsSameEntry(const std::string& from, const std::string& to) {
  if (LastComponent(from) != LastComponent(to)) return false;
  struct stat a, b;
  if (stat(ParentOf(from).c_str(), &a) != 0 || stat(ParentOf(to).c_str(), &b) != 0) return false;
  return SameInode(a, b);
}

// Copies from into a new file to; never replaces an existing one. On failure nothing is left
// at to and errno tells why.
bool CopyNoReplace(const std::string& from, const std::string& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  int err = fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err != 0) {
    close(in);
    errno = err;
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    err = errno;
    close(in);
    errno = err;
    return false;
  }
  static constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  bool ok = true;
  for (;;) {
    ssize_t got = read(in, buffer.get(), kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(out, buffer.get() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += put;
    }
    if (!ok) break;
  }
  err = errno;
  if (close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  close(in);
  if (!ok) {
    unlink(to.c_str());
    errno = err;
  }
  return ok;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A file system without an exclusive rename: a hard link fails on an existing target.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  if (unlink(from.c_str()) != 0) {
    int err = errno;
    unlink(to.c_str());
    errno = err;
    return -1;
  }
  return 0;
}

#ifdef __GLIBC__
// The cookie of a hooked stream.
struct StreamHook {
  std::FILE* target;
  void (*beforeWrite)(void*);
  void* context;

  static ssize_t Write(void* cookie, const char* data, size_t size) {
    auto* hook = static_cast<StreamHook*>(cookie);
    hook->beforeWrite(hook->context);
    const size_t written = std::fwrite(data, 1, size, hook->target);
    std::fflush(hook->target);
    return written == 0 && size > 0 ? -1 : static_cast<ssize_t>(written);
  }
  static int Close(void* cookie) {
    delete static_cast<StreamHook*>(cookie);
    return 0;
  }
};
#endif

class PosixPlatform : public Platform {
 public:
  bool GetCurrentDir(std::string* path) override {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return Fail(errno);
    *path = FromNative(buffer);
    return true;
  }

  bool SetCurrentDir(const std::string& path) override {
    if (chdir(ToNative(path).c_str()) != 0) return Fail(errno);
    return true;
  }

  std::string ProgramPath() override {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    return FromNative(buffer);
  }

  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override {
    entries->clear();
    std::string native = ToNative(pattern);
    static constexpr char kAll[] = "*.*";
    bool wholeDir =
        native == kAll || (native.size() > 3 && native.compare(native.size() - 4, 4, "/*.*") == 0);
    if (!wholeDir) {
      DirEntry entry;
      if (!Describe(AT_FDCWD, native.c_str(), LastComponent(native), &entry)) return Fail(errno);
      entries->push_back(entry);
      return true;
    }
    std::string dir = native == kAll ? "." : native.substr(0, native.size() - 4);
    if (dir.empty()) dir = "/";
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) return Fail(errno);
    int fd = dirfd(handle);
    while (struct dirent* d = readdir(handle)) {
      DirEntry entry;
      if (Describe(fd, d->d_name, d->d_name, &entry)) entries->push_back(entry);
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

  bool MakeDir(const std::string& path) override {
    if (mkdir(ToNative(path).c_str(), 0777) != 0) return Fail(errno);
    return true;
  }

  bool Move(const std::string& from, const std::string& to) override {
    std::string src = ToNative(from), dst = ToNative(to);
    if (RenameNoReplace(src, dst) == 0) return true;
    int err = errno;
    if (err == EEXIST && IsSameEntry(src, dst)) return true;
    if (err == EXDEV) {
      // Another file system: copy without replacing, then remove the original.
      if (!CopyNoReplace(src, dst)) return Fail(errno);
      if (unlink(src.c_str()) != 0) {
        err = errno;
        unlink(dst.c_str());
        return Fail(err);
      }
      return true;
    }
    return Fail(err);
  }

  bool Replace(const std::string& from, const std::string& to) override {
    if (std::rename(ToNative(from).c_str(), ToNative(to).c_str()) != 0) return Fail(errno);
    return true;
  }

  bool Remove(const std::string& path) override {
    if (unlink(ToNative(path).c_str()) != 0) return Fail(errno);
    return true;
  }

  bool Copy(const std::string& from, const std::string& to) override {
    if (!CopyNoReplace(ToNative(from), ToNative(to))) return Fail(errno);
    return true;
  }

  PlatformError LastError() override { return lastError_; }

  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    std::FILE* file = std::fopen(ToNative(path).c_str(), mode);
    if (file == nullptr) {
      Fail(errno);
      return nullptr;
    }
    // A directory is not a file here, as on Windows.
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::fclose(file);
      Fail(EISDIR);
      return nullptr;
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
      if (errno != ENOENT) return Fail(errno);
      // The last component is missing, or is a link to a missing name: follow it by hand.
      char target[4096];
      ssize_t n = readlink(native.c_str(), target, sizeof target - 1);
      if (n < 0) {
        if (errno != EINVAL && errno != ENOENT) return Fail(errno);
        char* folder = realpath(ParentOf(native).c_str(), nullptr);
        if (folder == nullptr) return Fail(errno);
        std::string joined = folder;
        std::free(folder);
        if (joined.back() != '/') joined += '/';
        *finalPath = FromNative(joined + LastComponent(native));
        return true;
      }
      std::string link(target, static_cast<size_t>(n));
      native = link[0] == '/' ? link : ParentOf(native) + "/" + link;
    }
    return Fail(ELOOP);
  }

  bool LockFile(std::FILE* file, int waitMilliseconds) override {
    const int fd = fileno(file);
    struct timespec now, deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += waitMilliseconds / 1000;
    deadline.tv_nsec += (waitMilliseconds % 1000) * 1000000L;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return Fail(errno);
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long left =
          (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
      if (left <= 0) return Fail(EWOULDBLOCK);
      struct timespec pause = {0, 20 * 1000000L};
      nanosleep(&pause, nullptr);
    }
  }

  bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) override {
    // Read-ahead threads call this: it leaves the last error alone.
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    identity->size = static_cast<uint64_t>(st.st_size);
    identity->modified = st.st_mtim.tv_sec * int64_t{1000000000} + st.st_mtim.tv_nsec;
    identity->changed = st.st_ctim.tv_sec * int64_t{1000000000} + st.st_ctim.tv_nsec;
    return true;
  }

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
#ifdef __GLIBC__
    auto* hook = new StreamHook{target, beforeWrite, context};
    cookie_io_functions_t functions = {nullptr, &StreamHook::Write, nullptr, &StreamHook::Close};
    std::FILE* stream = fopencookie(hook, "w", functions);
    if (stream == nullptr) {
      delete hook;
      return nullptr;
    }
    std::setvbuf(stream, nullptr, lineBuffered ? _IOLBF : _IONBF, lineBuffered ? BUFSIZ : 0);
    return stream;
#else
    (void)target, (void)lineBuffered, (void)beforeWrite, (void)context;
    return nullptr;
#endif
  }

  void* OpenLibrary(const std::string& name) override {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* FindSymbol(void* library, const char* name) override { return dlsym(library, name); }
  void CloseLibrary(void* library) override { dlclose(library); }

 private:
  bool Fail(int err) {
    lastError_ = ErrorOf(err);
    return false;
  }

  static bool Describe(int dirFd, const char* path, const std::string& name, DirEntry* entry) {
    struct stat st;
    if (fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry->name = name;
    entry->isDots = name == "." || name == "..";
    entry->isLink = S_ISLNK(st.st_mode);
    if (entry->isLink) {
      struct stat target;
      if (fstatat(dirFd, path, &target, 0) == 0) st = target;  // a dangling link stays a link
    }
    entry->isDirectory = S_ISDIR(st.st_mode);
    entry->size = static_cast<uint32_t>(st.st_size);
    entry->isHidden = !entry->isDots && !name.empty() && name[0] == '.';
    entry->unrepresentable = name.find('\\') != std::string::npos;
    return true;
  }

  PlatformError lastError_ = PlatformError::kNone;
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
