// Opening and reading a batch of small files with a few system calls rather than four a file,
// through the submission ring Linux offers (io_uring). A system call is costly on some machines
// (under a hypervisor that traps it, several times costlier than reading a small file's bytes);
// a ring takes every file's open, read and close in three system calls a batch, and the one
// fstat of each open file that tells its kind and identity.
//
// Files are opened as the platform opens them for reading: never in a way that can wait (a FIFO,
// a device), and kept only when regular.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vorn {

// One file of a batch: a path relative to a folder descriptor (or AT_FDCWD, or absolute) and
// where its first bytes go.
struct NativeBatchFile {
  int dir = -1;
  const char* path = nullptr;
  uint8_t* into = nullptr;
  size_t capacity = 0;
  // Filled in by FileRing::ReadAll.
  bool tried = false;  // false: the ring failed before it got to this file, which is not open
  int error = 0;       // why it is not open: the open's errno, EISDIR or EINVAL for no regular file
  struct stat st {};   // the open file's, when error is 0
  size_t got = 0;      // bytes read: min(capacity, st.st_size), fewer only at the end or an error
  int fd = -1;         // still open, at offset got, when st.st_size is above capacity
};

class FileRing {
 public:
  // A ring for batches of up to maxFiles files; nullptr when the system offers none (an older
  // kernel, a sandbox that refuses the calls, or a build without the ring's header).
  static std::unique_ptr<FileRing> Open(unsigned maxFiles);
  virtual ~FileRing() = default;

  // Opens every file, takes its fstat, reads its first bytes and closes it unless it holds more.
  // Returns false when the ring itself failed (it is then of no further use); files it had got
  // to are filled in as above, the rest are left untried and closed.
  virtual bool ReadAll(NativeBatchFile* files, size_t count) = 0;
};

}  // namespace vorn
