// Process-wide services on POSIX systems.
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/system.h"

namespace vorn {

namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}  // namespace

void PrepareStandardStreams() {
  // Line-buffered standard output keeps its lines in place among those of standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Without this, a write to a pipe whose reader is gone kills the process half-way through
  // renaming; ignored, the write fails and the run finishes its files, reports and database.
  std::signal(SIGPIPE, SIG_IGN);
}

void* AllocateLarge(size_t bytes, bool hugePages) {
#ifdef MADV_HUGEPAGE
  if (hugePages && bytes >= kHugePage) {
    size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, rounded) != 0) return nullptr;
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#else
  (void)hugePages;
#endif
  return std::malloc(bytes);
}

void FreeLarge(void* block) { std::free(block); }

void AdviseHugePages(void* start, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const uintptr_t begin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)bytes;
#endif
}

// glibc's heap: blocks up to the mmap threshold come from the heap's own growing region, and free
// memory at its top beyond the trim threshold goes back to the system. Both are raised for the
// burst, so that one block taken and touched there first is reused by every small allocation,
// and set back to glibc's defaults after.
HeapBurst::HeapBurst(size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  constexpr size_t kLargest = size_t{16} << 20;  // half the highest mmap threshold glibc takes
  bytes = bytes < kLargest ? bytes : kLargest;
  if (bytes < kHugePage) return;
  active_ = mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * bytes)) == 1 &&
            mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * bytes)) == 1;
  if (!active_) return;
  if (void* block = std::malloc(bytes)) {
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + 4095) & ~uintptr_t{4095};
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~uintptr_t{4095};
    AdviseHugePages(block, bytes);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    std::free(block);
  }
#else
  (void)bytes;
#endif
}

HeapBurst::~HeapBurst() {
#if defined(__GLIBC__)
  if (!active_) return;
  constexpr int kGlibcDefault = 128 * 1024;  // both thresholds' value at start-up
  mallopt(M_MMAP_THRESHOLD, kGlibcDefault);
  mallopt(M_TRIM_THRESHOLD, kGlibcDefault);
#endif
}

bool UsesUserFolders() { return true; }

// A stream in memory (a preview's) has no descriptor and nothing to take to a disk.
bool SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  const int fd = fileno(file);
  return fd < 0 || fsync(fd) == 0;
}

std::string FallbackReportFolder(const std::string& programDirectory) { return programDirectory; }

std::string CopyOutBase(const std::string& startDirectory) {
  std::string base = startDirectory;
  if (base.empty() || base.back() != '\\') base += '\\';
  return base;
}

bool SeekFile(std::FILE* file, int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

int64_t TellFile(std::FILE* file) { return static_cast<int64_t>(ftello(file)); }

}  // namespace vorn
