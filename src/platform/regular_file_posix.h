// How the POSIX platform opens a file and which files it keeps open (regular ones only): shared
// by its ordinary opens and the submission ring's.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/paths_posix.h"

namespace vorn {

// Added to every open: it never waits (a FIFO without a writer, a device), never makes a
// terminal the process's own, and is not handed on to another program.
inline constexpr int kNoWaitOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Takes the fstat of an open file into *st: 0 for a regular file, EISDIR for a folder, EINVAL
// for anything else (a FIFO, a device, a socket), or the error of the fstat itself.
inline int NotRegularFile(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) return errno;
  return S_ISDIR(st->st_mode) ? EISDIR : !S_ISREG(st->st_mode) ? EINVAL : 0;
}

// Opens a file with kNoWaitOpenFlags and keeps it only when it is a regular file; *opened, where
// given, gets its fstat. Writing modes never truncate before that check. -1 on failure, with the
// error recorded as the thread's last.
int OpenRegular(const SysPath& p, int flags, mode_t perms, bool truncate,
                struct stat* opened = nullptr);

// The identity of a file from its fstat.
FileIdentity IdentityOf(const struct stat& st);

}  // namespace vorn
