// The platform layer on POSIX systems. Paths keep their Windows form in the program: this
// layer turns backslashes into slashes at the system call and hands paths back with
// backslashes, so "/home/u/roms" is seen as "\home\u\roms".
//
// Every path handed out leads back to what it came from:
// - A real backslash or the escape byte 0x01 in a name is handed out as 0x01 followed by '/' or
//   by a second 0x01; neither pair can come from anything else, so the mapping is one to one and
//   names without those bytes look exactly as they are.
// - A folder handed out as the current directory, or held by HoldFolder, is kept open, and a
//   path that starts with it is resolved against the open folder rather than by its text: a path
//   longer than the system takes, or a folder moved away since, still leads to the folder the
//   program was given. The current folders the walk is handed are let go again, the oldest
//   first; held folders stay for the whole run.
//
// Only regular files are opened, and never in a way that can block: a FIFO, a device or a
// socket is refused as a file that cannot be opened.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <strings.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/file_ring_posix.h"
#include "platform/platform.h"
#include "platform/regular_file_posix.h"

#ifdef __linux__
#include <linux/fs.h>  // RENAME_NOREPLACE
#include <sys/syscall.h>
#endif

namespace vorn {
namespace {

constexpr char kEscape = '\x01';

std::string ToNative(const std::string& path) {
  std::string native;
  native.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == kEscape && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == kEscape)) {
      native += path[i + 1] == '/' ? '\\' : kEscape;
      ++i;
    } else {
      native += c == '\\' ? '/' : c;
    }
  }
  return native;
}

std::string FromNative(const std::string& native) {
  std::string windows;
  windows.reserve(native.size());
  for (char c : native) {
    if (c == '/') {
      windows += '\\';
    } else if (c == '\\') {
      windows += kEscape;
      windows += '/';
    } else if (c == kEscape) {
      windows += kEscape;
      windows += kEscape;
    } else {
      windows += c;
    }
  }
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

// The error of the last failed call, for the thread that made it.
thread_local PlatformError lastError = PlatformError::kNone;

bool Fail(int err) {
  lastError = ErrorOf(err);
  errno = err;
  return false;
}

// A path as the system calls take it: a folder to resolve against and a path relative to it
// (or absolute, with AT_FDCWD).
struct SysPath {
  int dir = AT_FDCWD;
  std::string path;
};

// Splits a native path into its parent ("." when there is none) and last component.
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

// Opens a file without ever waiting on it (a FIFO without a writer, a device) and keeps it
// only when it is a regular file. Writing modes never truncate before that check.
int OpenRegular(const SysPath& p, int flags, mode_t perms, bool truncate,
                struct stat* opened = nullptr) {
  int fd = openat(p.dir, p.path.c_str(), flags | kNoWaitOpenFlags, perms);
  if (fd < 0) return Fail(errno), -1;
  struct stat own;
  struct stat& st = opened != nullptr ? *opened : own;
  int err = NotRegularFile(fd, &st);
  // O_NONBLOCK stays: it changes nothing for reads and writes of a regular file.
  if (err == 0 && truncate && ftruncate(fd, 0) != 0) err = errno;
  if (err != 0) {
    close(fd);
    return Fail(err), -1;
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

// Writes all of a buffer, as write(2) may take it in parts.
bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t put = write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  return true;
}

// Copies the bytes of one open file into another.
bool CopyBytes(int in, int out) {
  static constexpr size_t kChunk = 1 << 20;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    ssize_t got = read(in, buffer.get(), kChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!WriteAll(out, buffer.get(), static_cast<size_t>(got))) return false;
  }
}

int RenameNoReplace(const SysPath& from, const SysPath& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  if (syscall(SYS_renameat2, from.dir, from.path.c_str(), to.dir, to.path.c_str(),
              RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // A file system without an exclusive rename: a hard link fails on an existing target.
  if (linkat(from.dir, from.path.c_str(), to.dir, to.path.c_str(), 0) != 0) return -1;
  if (unlinkat(from.dir, from.path.c_str(), 0) != 0) {
    int err = errno;
    unlinkat(to.dir, to.path.c_str(), 0);
    errno = err;
    return -1;
  }
  return 0;
}

// A name in the target's folder that no other run or call uses, for a file being made there
// until it is complete. It starts with a dot and has no image extension, so a walk that meets
// one left by a killed run passes over it.
SysPath TemporaryBeside(const SysPath& target) {
  static std::atomic<unsigned> counter{0};
  char tag[64];
  std::snprintf(tag, sizeof tag, ".vorn-%ld-%u.part", static_cast<long>(getpid()), counter++);
  std::string parent = ParentOf(target.path);
  return {target.dir, target.path.find('/') == std::string::npos ? tag : parent + "/" + tag};
}

// Makes a copy of from at to without ever replacing anything: the bytes (or, for a symbolic
// link, the link itself) go to a temporary name beside the target, which takes the target's
// name only when complete. A run killed half-way leaves no short file under the real name.
bool CopyNoReplace(const SysPath& from, const SysPath& to, bool keepLinks) {
  struct stat st;
  if (fstatat(from.dir, from.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  // The target is tested first, so an existing one is reported as such before any work.
  struct stat existing;
  if (fstatat(to.dir, to.path.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) return Fail(EEXIST);
  const SysPath temporary = TemporaryBeside(to);
  if (keepLinks && S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlinkat(from.dir, from.path.c_str(), target.data(), target.size());
    if (n < 0) return Fail(errno);
    target.resize(static_cast<size_t>(n));
    if (symlinkat(target.c_str(), temporary.dir, temporary.path.c_str()) != 0) return Fail(errno);
  } else {
    int in = OpenRegular(from, O_RDONLY, 0, false);
    if (in < 0) return false;
    fstat(in, &st);
    int out = OpenRegular(temporary, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777, false);
    if (out < 0) {
      int err = errno;
      close(in);
      return Fail(err);
    }
    bool ok = CopyBytes(in, out);
    int err = errno;
    if (close(out) != 0 && ok) {
      ok = false;
      err = errno;
    }
    close(in);
    if (!ok) {
      unlinkat(temporary.dir, temporary.path.c_str(), 0);
      return Fail(err);
    }
  }
  if (RenameNoReplace(temporary, to) != 0) {
    int err = errno;
    unlinkat(temporary.dir, temporary.path.c_str(), 0);
    return Fail(err);
  }
  return true;
}

// The working folder as an absolute native path, however long it is: the system's own answer
// where it gives one, else built by climbing ".." and finding each folder in its parent.
bool CurrentDirectory(std::string* native) {
  if (char* cwd = getcwd(nullptr, 0)) {
    *native = cwd;
    std::free(cwd);
    return (*native)[0] == '/' || Fail(ENOENT);  // "(unreachable)" is no path
  }
  if (errno != ENAMETOOLONG && errno != ERANGE) return Fail(errno);
  std::string path;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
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
  return Fail(ENOENT);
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
  ~PosixPlatform() override {
    for (const Anchor& a : anchors_)
      close(a.fd);
  }

  bool GetCurrentDir(std::string* path) override {
    std::string native;
    if (!CurrentDirectory(&native)) return false;
    *path = FromNative(native);
    Keep(*path, AT_FDCWD, ".", false);
    return true;
  }

  bool HoldFolder(const std::string& path) override {
    std::string folder = path;
    if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
    const SysPath p = Resolve(folder);
    return Keep(folder, p.dir, p.path, true) || Fail(errno);
  }

  bool SetCurrentDir(const std::string& path) override {
    const SysPath p = Resolve(path);
    if (p.dir == AT_FDCWD) {
      if (chdir(p.path.c_str()) != 0) return Fail(errno);
      return true;
    }
    int fd = openat(p.dir, p.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(errno);
    int result = fchdir(fd);
    int err = errno;
    close(fd);
    return result == 0 || Fail(err);
  }

  std::string ProgramPath() override {
    // The kernel's own record of the running file; where /proc is missing or the path is longer
    // than it reports, the name the program was started by, taken from where it was started
    // (this is asked at start, before the walk moves anywhere).
    std::string native;
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
      native.assign(buffer.data(), static_cast<size_t>(n));
    } else if (const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN))) {
      if (started[0] == '/') {
        native = started;
      } else if (std::strchr(started, '/') != nullptr && CurrentDirectory(&native)) {
        native += std::string(native == "/" ? "" : "/") + started;
      }
    }
    return native.empty() ? std::string() : FromNative(native);
  }

  bool Enumerate(const std::string& pattern, std::vector<DirEntry>* entries) override {
    entries->clear();
    static constexpr char kAll[] = "*.*";
    bool wholeDir = pattern == kAll ||
                    (pattern.size() > 3 && pattern.compare(pattern.size() - 4, 4, "\\*.*") == 0);
    if (!wholeDir) {
      const SysPath p = Resolve(pattern);
      DirEntry entry;
      struct stat st;
      if (fstatat(p.dir, p.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
      Describe(p.dir, p.path.c_str(), LastComponent(p.path), &st, &entry);
      entries->push_back(entry);
      return true;
    }
    const SysPath p =
        Resolve(pattern == kAll ? std::string(".") : pattern.substr(0, pattern.size() - 4));
    int fd = openat(p.dir, p.path.empty() ? "/" : p.path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(errno);
    DIR* handle = fdopendir(fd);
    if (handle == nullptr) {
      int err = errno;
      close(fd);
      return Fail(err);
    }
    while (struct dirent* d = readdir(handle)) {
      DirEntry entry;
      if (Describe(fd, d, &entry)) entries->push_back(std::move(entry));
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
    const SysPath p = Resolve(path);
    struct stat st;
    if (fstatat(p.dir, p.path.c_str(), &st, 0) != 0) return Fail(errno);
    *size = SaturatedSize(static_cast<uint64_t>(st.st_size));
    return true;
  }

  bool MakeDir(const std::string& path) override {
    const SysPath p = Resolve(path);
    if (mkdirat(p.dir, p.path.c_str(), 0777) != 0) return Fail(errno);
    return true;
  }

  bool Move(const std::string& from, const std::string& to) override {
    const SysPath src = Resolve(from), dst = Resolve(to);
    if (RenameNoReplace(src, dst) == 0) return true;
    int err = errno;
    if (err == EEXIST && IsSameEntry(src, dst)) return true;
    if (err != EXDEV) return Fail(err);
    // Another file system: a complete copy (a link stays a link) takes the target's name, and
    // only then does the original go.
    if (!CopyNoReplace(src, dst, true)) return false;
    if (unlinkat(src.dir, src.path.c_str(), 0) != 0) {
      err = errno;
      unlinkat(dst.dir, dst.path.c_str(), 0);
      return Fail(err);
    }
    return true;
  }

  bool Replace(const std::string& from, const std::string& to) override {
    const SysPath src = Resolve(from), dst = Resolve(to);
    // Only a regular file is replaced: a FIFO, a device or a folder of the name stays.
    struct stat st;
    if (fstatat(dst.dir, dst.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      return Fail(EEXIST);
    }
    if (renameat(src.dir, src.path.c_str(), dst.dir, dst.path.c_str()) != 0) return Fail(errno);
    return true;
  }

  bool Remove(const std::string& path) override {
    const SysPath p = Resolve(path);
    if (unlinkat(p.dir, p.path.c_str(), 0) != 0) return Fail(errno);
    return true;
  }

  bool Copy(const std::string& from, const std::string& to) override {
    return CopyNoReplace(Resolve(from), Resolve(to), false);
  }

  PlatformError LastError() override { return lastError; }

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
        Fail(EINVAL);
        return nullptr;
    }
    for (const char* m = mode + 1; *m != '\0'; ++m) {
      if (*m == '+') {
        flags = (flags & ~(O_RDONLY | O_WRONLY)) | O_RDWR;
        stdioMode[2] = '+';
      } else if (*m == 'x') {
        flags |= O_EXCL | O_CREAT;
      } else if (*m == 'n') {
        flags |= O_NOFOLLOW;
      }
    }
    // A newly made file gets the permissions a C library's fopen gives it.
    int fd = OpenRegular(Resolve(path), flags, 0666, truncate);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, stdioMode);
    if (file == nullptr) {
      int err = errno;
      close(fd);
      Fail(err);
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

  std::string SystemPath(const std::string& path) override { return ToNative(path); }

  bool IdentifyOpenFile(std::FILE* file, FileIdentity* identity) override {
    // Read-ahead threads call this: it leaves the last error alone.
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return false;
    *identity = IdentityOf(st);
    return true;
  }

  bool IdentifyFile(const std::string& path, FileIdentity* identity) override {
    const SysPath p = Resolve(path);
    struct stat st;
    if (fstatat(p.dir, p.path.c_str(), &st, 0) != 0) return Fail(errno);
    *identity = IdentityOf(st);
    return true;
  }

  // The system's own reads, with no stream: nothing to set up beyond the open.
  class DescriptorInput : public InputFile {
   public:
    explicit DescriptorInput(int fd) : fd_(fd) {}
    ~DescriptorInput() override { close(fd_); }
    size_t Read(void* into, size_t size) override {
      size_t done = 0;
      while (done < size) {
        const ssize_t got = read(fd_, static_cast<char*>(into) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
      }
      return done;
    }

   private:
    int fd_;
  };

  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileIdentity* identity,
                                       bool* known) override {
    // The look at the file that makes sure it is a regular one also gives its identity.
    struct stat st;
    *known = false;
    const int fd = OpenRegular(Resolve(path), O_RDONLY, 0, false, &st);
    if (fd < 0) return nullptr;
    if (identity != nullptr) {
      *identity = IdentityOf(st);
      *known = true;
    }
    return std::make_unique<DescriptorInput>(fd);
  }

  // Batches go through the kernel's submission ring where there is one.
  class RingReader : public BatchReader {
   public:
    RingReader(PosixPlatform& platform, std::unique_ptr<FileRing> ring)
        : platform_(platform), ring_(std::move(ring)) {}
    void Read(BatchFile* files, size_t count) override {
      if (ring_ == nullptr) return;
      std::vector<SysPath> paths(count);
      std::vector<NativeBatchFile> native(count);
      for (size_t i = 0; i < count; ++i) {
        paths[i] = platform_.Resolve(files[i].path);
        native[i].dir = paths[i].dir;
        native[i].path = paths[i].path.c_str();
        native[i].into = files[i].into;
        native[i].capacity = files[i].capacity;
      }
      if (!ring_->ReadAll(native.data(), count)) ring_.reset();  // no use for another batch
      for (size_t i = 0; i < count; ++i) {
        const NativeBatchFile& n = native[i];
        BatchFile& f = files[i];
        f.tried = n.tried;
        f.opened = n.tried && n.error == 0;
        if (!f.opened) continue;
        f.identity = IdentityOf(n.st);
        f.got = n.got;
        if (n.fd >= 0) f.rest = std::make_unique<DescriptorInput>(n.fd);
      }
    }

   private:
    PosixPlatform& platform_;
    std::unique_ptr<FileRing> ring_;
  };

  std::unique_ptr<BatchReader> OpenBatchReader(size_t maxFiles) override {
    std::unique_ptr<FileRing> ring = FileRing::Open(static_cast<unsigned>(maxFiles));
    if (ring == nullptr) return nullptr;
    return std::make_unique<RingReader>(*this, std::move(ring));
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

  // open_memstream keeps *bytes and *size up to date at every flush and at the close.
  struct MemstreamCapture : MemoryCapture {
    char* bytes = nullptr;
    size_t size = 0;
    ~MemstreamCapture() override { std::free(bytes); }
    std::string Bytes() override { return bytes == nullptr ? "" : std::string(bytes, size); }
  };

  std::FILE* OpenMemoryWriter(const char* /*mode*/,
                              std::unique_ptr<MemoryCapture>* capture) override {
    auto memstream = std::make_unique<MemstreamCapture>();
    std::FILE* file = open_memstream(&memstream->bytes, &memstream->size);
    if (file == nullptr) {
      Fail(errno);
      return nullptr;
    }
    *capture = std::move(memstream);
    return file;
  }

  std::FILE* OpenMemoryReader(const std::string& bytes, const char* /*mode*/) override {
    // The stream keeps its own buffer (freed at the close); it is filled and then rewound. One
    // byte more than the bytes: a writing stream keeps room for a terminating null.
    std::FILE* file = fmemopen(nullptr, bytes.size() + 1, "w+");
    if (file == nullptr) {
      Fail(errno);
      return nullptr;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fseek(file, 0, SEEK_SET) != 0) {
      int err = errno;
      std::fclose(file);
      Fail(err);
      return nullptr;
    }
    return file;
  }

  void* OpenLibrary(const std::string& name) override {
    return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  void* FindSymbol(void* library, const char* name) override { return dlsym(library, name); }
  void CloseLibrary(void* library) override { dlclose(library); }

 private:
  // A folder handed out by path, kept open.
  struct Anchor {
    std::string path;  // Windows form, as handed out
    int fd;
    bool held;  // by HoldFolder: kept for the whole run
  };
  // How many of the current folders handed out to the walk are kept; beyond it the oldest goes.
  static constexpr size_t kMaxRemembered = 64;

  // Keeps the folder at native (relative to dir) open under its Windows path. A held folder
  // stays the one it was held for: the same path handed out later does not replace it.
  bool Keep(const std::string& windowsPath, int dir, const std::string& native, bool hold) {
    int fd = openat(dir, native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (Anchor& a : anchors_) {
      if (a.path != windowsPath) continue;
      if (a.held && !hold) {
        close(fd);
      } else {
        close(a.fd);
        a.fd = fd;
        a.held = hold;
      }
      return true;
    }
    if (!hold) {
      auto remembered = [](const Anchor& a) { return !a.held; };
      if (static_cast<size_t>(std::count_if(anchors_.begin(), anchors_.end(), remembered)) >=
          kMaxRemembered) {
        auto oldest = std::find_if(anchors_.begin(), anchors_.end(), remembered);
        close(oldest->fd);
        anchors_.erase(oldest);
      }
    }
    anchors_.push_back({windowsPath, fd, hold});
    return true;
  }

  // An absolute path that starts with a folder handed out earlier is taken relative to that
  // open folder; every other path goes to the system as it is.
  SysPath Resolve(const std::string& path) {
    if (!path.empty() && path[0] == '\\') {
      std::lock_guard<std::mutex> lock(mutex_);
      const Anchor* best = nullptr;
      for (const Anchor& a : anchors_) {
        const size_t n = a.path.size();
        if (path.compare(0, n, a.path) != 0) continue;
        const bool whole = path.size() == n;
        const bool below = path.size() > n && (path[n] == '\\' || a.path.back() == '\\');
        if ((whole || below) && (best == nullptr || n > best->path.size())) best = &a;
      }
      if (best != nullptr) {
        size_t n = best->path.size();
        while (n < path.size() && path[n] == '\\')
          ++n;
        std::string rest = ToNative(path.substr(n));
        return {best->fd, rest.empty() ? "." : rest};
      }
    }
    return {AT_FDCWD, ToNative(path)};
  }

  // A move of a file onto its own name, which Windows accepts as a no-op.
  static bool IsSameEntry(const SysPath& from, const SysPath& to) {
    if (LastComponent(from.path) != LastComponent(to.path)) return false;
    struct stat a, b;
    if (fstatat(from.dir, ParentOf(from.path).c_str(), &a, 0) != 0 ||
        fstatat(to.dir, ParentOf(to.path).c_str(), &b, 0) != 0) {
      return false;
    }
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

  // An entry of a folder being read. Its kind comes from the folder itself where the file
  // system gives it; only links and kinds the folder does not tell are looked up. The size of a
  // file found that way is left for FileSize, asked only for files the walk wants.
  static bool Describe(int dirFd, const struct dirent* d, DirEntry* entry) {
    switch (d->d_type) {
      case DT_DIR:
        FillNames(d->d_name, entry);
        entry->isDirectory = true;
        return true;
      case DT_REG:
      case DT_FIFO:
      case DT_CHR:
      case DT_BLK:
      case DT_SOCK:
        FillNames(d->d_name, entry);
        return true;
      default: {
        struct stat st;
        if (fstatat(dirFd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        Describe(dirFd, d->d_name, d->d_name, &st, entry);
        return true;
      }
    }
  }

  static void Describe(int dirFd, const char* path, const std::string& name, struct stat* st,
                       DirEntry* entry) {
    FillNames(name, entry);
    entry->isLink = S_ISLNK(st->st_mode);
    if (entry->isLink) {
      struct stat target;
      if (fstatat(dirFd, path, &target, 0) == 0) *st = target;  // a dangling link stays a link
    }
    entry->isDirectory = S_ISDIR(st->st_mode);
    entry->size = SaturatedSize(static_cast<uint64_t>(st->st_size));
    entry->sizeKnown = true;
  }

  static void FillNames(const std::string& name, DirEntry* entry) {
    entry->name = FromNative(name);
    entry->isDots = name == "." || name == "..";
    entry->isHidden = !entry->isDots && !name.empty() && name[0] == '.';
  }

  std::mutex mutex_;
  std::vector<Anchor> anchors_;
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
