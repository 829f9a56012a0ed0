// Fuzz target for the ZIP reader: the input is an archive file. It is opened as the dispatcher
// opens one, every entry is walked, and every entry of at most 4 MiB is read into a buffer of
// exactly its size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/zip_reader.h"
#include "core/run_context.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kLargestRead = 4 << 20;

// What stays from one input to the next: the platform, the zlib binding, a sink for the
// reader's messages and the file that holds the input.
struct Setup {
  Setup() : platform(vorn::MakeSystemPlatform()) {
    sink = std::fopen("/dev/null", "w");
    // An anonymous in-memory file: nothing touches the disk, and it is reopened by path below.
    fd = memfd_create("zip_fuzz", 0);
    if (sink == nullptr || fd < 0 || !vorn::BindZlib(*platform, "libz.so.1", &zlib)) {
      std::fprintf(stderr, "zip_fuzz: cannot set up (memfd, /dev/null or libz.so.1)\n");
      std::abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }

  std::unique_ptr<vorn::Platform> platform;
  vorn::ZlibFunctions zlib;
  std::FILE* sink = nullptr;
  int fd = -1;
  std::string path;
};

bool WriteInput(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0) return false;
  for (size_t done = 0; done < size;) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (!WriteInput(setup.fd, data, size)) std::abort();

  vorn::RunContext ctx(*setup.platform, setup.sink, setup.sink, nullptr);
  ctx.zlib = setup.zlib;
  // The log counts as already open, so the inflate step's detail lines are written too.
  ctx.archiveErrorLog = setup.sink;

  vorn::ZipHandle zip = vorn::ZipOpen(ctx, setup.path);
  if (zip == nullptr) return 0;
  while (const vorn::ZipEntry* entry = vorn::ZipNextEntry(ctx, *zip)) {
    if (entry->uncompressedSize > kLargestRead) continue;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[entry->uncompressedSize]);
    vorn::ZipReadEntry(ctx, *zip, *entry, buffer.get());
  }
  vorn::ZipClose(std::move(zip));
  return 0;
}
