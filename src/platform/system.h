// Process-wide services that differ between systems but need no Platform object: how the
// standard streams behave, memory for large buffers, and file positions past 2 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vorn {

// Sets up standard output and error for a run: lines of the two keep their order when both go
// to one file, and a reader that goes away (a pager quit, "| head") does not end the process;
// a write to it merely fails.
void PrepareStandardStreams();

// A block of at least bytes bytes for a large buffer, or nullptr. With hugePages, a block of
// 2 MiB or more is aligned to 2 MiB and offered to the system for huge pages where it has
// them. Free it with FreeLarge only.
void* AllocateLarge(size_t bytes, bool hugePages);
void FreeLarge(void* block);
// Offers the whole 2 MiB pages inside [start, start + bytes) for huge pages; a hint only.
void AdviseHugePages(void* start, size_t bytes);

// Readies the heap for a burst of many small allocations, about `bytes` in all, that would
// otherwise take their pages from the system one fault at a time (each costly under a virtual
// machine): while the object lives, that much memory is taken at once, offered for huge pages
// and touched in one call, and what is freed stays in the heap for the allocations that follow.
// Afterwards the heap returns to its usual ways. Where the C library offers no such control it
// does nothing.
class HeapBurst {
 public:
  explicit HeapBurst(size_t bytes);
  ~HeapBurst();
  HeapBurst(const HeapBurst&) = delete;
  HeapBurst& operator=(const HeapBurst&) = delete;

 private:
  bool active_ = false;
};

// Whether the system installs programs apart from their users' files, so that a program not run
// from a folder of its own keeps them in the user's folders: true on POSIX systems, false on
// Windows, where the program's folder always holds them.
bool UsesUserFolders();

// The folder a text report goes to when it cannot be created in the start folder, with a
// trailing backslash: the root of drive C where there is one, else the folder of the program's
// own files (its state folder: the program's folder in a portable set-up).
std::string FallbackReportFolder(const std::string& ownFolder);

// What the copy-out folder's fixed path "h:\temp\" is taken relative to, with a trailing
// backslash where not empty: nothing on Windows, where the path names drive H; the start folder
// on a system without drive letters.
std::string CopyOutBase(const std::string& startDirectory);

// Flushes an open file's buffered bytes and then its data to the disk; false when either fails.
// A stream in memory has only the first.
bool SyncFile(std::FILE* file);

// fseek and ftell with 64-bit positions (a long has 32 bits on some systems).
bool SeekFile(std::FILE* file, int64_t offset, int whence);
int64_t TellFile(std::FILE* file);

}  // namespace vorn
