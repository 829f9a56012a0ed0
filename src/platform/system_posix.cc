// Process-wide services on POSIX systems.
#include <sys/mman.h>
#include <sys/types.h>

#include <csignal>
#include <cstdlib>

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
