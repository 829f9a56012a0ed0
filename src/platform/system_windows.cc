// Process-wide services on Windows.
#include <io.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "platform/system.h"

namespace vorn {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void PrepareStandardStreams() {
  // The C runtime here has no line buffering (it takes _IOLBF as full buffering), so standard
  // output is unbuffered to keep its lines in place among those of standard error; each
  // printf still goes out in one write. A reader that goes away makes a write fail with no
  // signal, so nothing more is needed for that.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

void* AllocateLarge(size_t bytes, bool hugePages) {
  // Large pages need a privilege that ordinary users lack; the 2 MiB alignment is kept so that
  // both systems hand out the same layout.
  const size_t alignment = hugePages && bytes >= kHugePage ? kHugePage : 16;
  return _aligned_malloc(bytes, alignment);
}

void FreeLarge(void* block) { _aligned_free(block); }

bool UsesUserFolders() { return false; }

bool SyncFile(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

// The Windows heap takes its memory from the system in large pieces of its own accord.
HeapBurst::HeapBurst(size_t) {}
HeapBurst::~HeapBurst() = default;

void AdviseHugePages(void*, size_t) {}

std::string FallbackReportFolder(const std::string&) { return "C:\\"; }

std::string CopyOutBase(const std::string&) { return std::string(); }

bool SeekFile(std::FILE* file, int64_t offset, int whence) {
  return _fseeki64(file, offset, whence) == 0;
}

int64_t TellFile(std::FILE* file) { return _ftelli64(file); }

}  // namespace vorn
