// Opening and reading many small files with fewer system calls than an open, a read and a close
// for each, where the system offers a way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace vorn {

struct BatchFile;

// Opens and reads batches of files; one thread's own.
class BatchReader {
 public:
  virtual ~BatchReader() = default;
  virtual void Read(BatchFile* files, size_t count) = 0;
};

// One file of a batch that a BatchReader opens and reads.
struct BatchFile {
  std::string path;         // as FileSystem::OpenInput takes it
  uint8_t* into = nullptr;  // room for capacity bytes
  size_t capacity = 0;
  // What became of it.
  bool tried = false;     // false: the reader could not get to it; it is the caller's to open
  bool opened = false;    // a regular file, opened as OpenInput opens one
  FileIdentity identity;  // of the file opened, taken as it was opened
  size_t got = 0;  // its first min(capacity, size) bytes, fewer only at its end or on an error
  std::unique_ptr<InputFile> rest;  // still open after those, when its size is above capacity
};

// The system's way of reading many small files at once, where it has one.
class BatchReads {
 public:
  virtual ~BatchReads() = default;

  // A reader that opens and reads a batch of up to maxFiles files with fewer system calls than
  // OpenInput and a read for each; nullptr where the system offers nothing better.
  // Called from any thread; a reader serves the thread that made it.
  virtual std::unique_ptr<BatchReader> OpenBatchReader(size_t maxFiles) {
    (void)maxFiles;
    return nullptr;
  }
};

}  // namespace vorn
