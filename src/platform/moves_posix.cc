// Moves and copies on POSIX systems that never replace an existing name.
#include "platform/moves_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/last_error_posix.h"
#include "platform/regular_file_posix.h"

#ifdef __linux__
#include <linux/fs.h>  // RENAME_NOREPLACE
#include <sys/syscall.h>
#endif

namespace vorn {
namespace {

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

// A name in the target's folder for a file being made there until it is complete: the process
// and a count. It starts with a dot and has no image extension, so a walk that meets one left by
// a killed run passes over it. Such a leftover may hold the very name (a later run can get the
// same process number: containers start every run as process 1): the file is always created
// exclusively, and a name in use only means the next count is tried.
SysPath TemporaryBeside(const SysPath& target) {
  static std::atomic<unsigned> counter{0};
  char tag[64];
  std::snprintf(tag, sizeof tag, ".vorn-%ld-%u.part", static_cast<long>(getpid()), counter++);
  std::string parent = ParentOf(target.path);
  return {target.dir, target.path.find('/') == std::string::npos ? tag : parent + "/" + tag};
}

// Tries fresh temporary names beside target until make(name) succeeds or fails for another
// reason than the name being taken; how many before giving up.
constexpr int kTemporaryTries = 1000;
template <typename Make>
bool MakeTemporaryBeside(const SysPath& target, SysPath* temporary, Make make) {
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    *temporary = TemporaryBeside(target);
    if (make(*temporary)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Flushes a folder's entries to the disk (its new and removed names), where the system can.
void SyncFolderOf(const SysPath& path) {
  const std::string parent = ParentOf(path.path);
  int fd = openat(path.dir, parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A move of a file onto its own name, which Windows accepts as a no-op.
bool IsSameEntry(const SysPath& from, const SysPath& to) {
  if (LastComponent(from.path) != LastComponent(to.path)) return false;
  struct stat a, b;
  if (fstatat(from.dir, ParentOf(from.path).c_str(), &a, 0) != 0 ||
      fstatat(to.dir, ParentOf(to.path).c_str(), &b, 0) != 0) {
    return false;
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool CopyNoReplace(const SysPath& from, const SysPath& to, bool keepLinks) {
  struct stat st;
  if (fstatat(from.dir, from.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailWithErrno(errno);
  }
  // The target is tested first, so an existing one is reported as such before any work.
  struct stat existing;
  if (fstatat(to.dir, to.path.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return FailWithErrno(EEXIST);
  }
  SysPath temporary;
  if (keepLinks && S_ISLNK(st.st_mode)) {
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = readlinkat(from.dir, from.path.c_str(), target.data(), target.size());
    if (n < 0) return FailWithErrno(errno);
    target.resize(static_cast<size_t>(n));
    if (!MakeTemporaryBeside(to, &temporary, [&](const SysPath& name) {
          return symlinkat(target.c_str(), name.dir, name.path.c_str()) == 0;
        })) {
      return FailWithErrno(errno);
    }
  } else {
    int in = OpenRegular(from, O_RDONLY, 0, false);
    if (in < 0) return false;
    fstat(in, &st);
    int out = -1;
    if (!MakeTemporaryBeside(to, &temporary, [&](const SysPath& name) {
          out = OpenRegular(name, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 0777, false);
          return out >= 0;
        })) {
      int err = errno;
      close(in);
      return FailWithErrno(err);
    }
    bool ok = CopyBytes(in, out);
    int err = errno;
    // A moved file keeps what a rename keeps: its mode (whatever the umask took away at the
    // create) and its modification time. The copy reaches the disk before anyone relies on it.
    if (ok && keepLinks) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ok = fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
      err = errno;
    }
    if (ok && fsync(out) != 0) {
      ok = false;
      err = errno;
    }
    if (close(out) != 0 && ok) {
      ok = false;
      err = errno;
    }
    close(in);
    if (!ok) {
      unlinkat(temporary.dir, temporary.path.c_str(), 0);
      return FailWithErrno(err);
    }
  }
  if (RenameNoReplace(temporary, to) != 0) {
    int err = errno;
    unlinkat(temporary.dir, temporary.path.c_str(), 0);
    return FailWithErrno(err);
  }
  SyncFolderOf(to);
  return true;
}

bool MoveNoReplace(const SysPath& from, const SysPath& to) {
  if (RenameNoReplace(from, to) == 0) return true;
  int err = errno;
  if (err == EEXIST && IsSameEntry(from, to)) return true;
  if (err != EXDEV) return FailWithErrno(err);
  // Another file system: a complete copy (a link stays a link), on the disk with its folder,
  // takes the target's name, and only then does the original go.
  if (!CopyNoReplace(from, to, true)) return false;
  if (unlinkat(from.dir, from.path.c_str(), 0) != 0) {
    err = errno;
    unlinkat(to.dir, to.path.c_str(), 0);
    return FailWithErrno(err);
  }
  return true;
}

}  // namespace vorn
