// Reading images into the reused image buffer and checksumming them, with the buffer on huge
// pages and on ordinary 4 KiB pages: the cost of filling the buffer is what a whole run pays
// besides the checksum.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image_buffer.h"
#include "ident/crc32.h"

namespace vorn {
namespace {

constexpr uint32_t kImageSize = 32u << 20;

// A 32 MiB file in the system's temporary folder, read once so it sits in the page cache.
const std::string& ImageFile() {
  static const std::string path = [] {
    char name[] = "/tmp/vorn-bench-image-XXXXXX";
    int fd = mkstemp(name);
    std::vector<uint8_t> bytes(kImageSize);
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
    close(fd);
    std::atexit([] { unlink(ImageFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

void BM_ReadAndChecksum(benchmark::State& state) {
  ImageBuffer buffer;
  buffer.UseHugePages(state.range(0) != 0);
  buffer.Allocate(kImageSize);
  for (auto _ : state) {
    std::FILE* file = std::fopen(ImageFile().c_str(), "rb");
    size_t got = std::fread(buffer.data(), 1, kImageSize, file);
    std::fclose(file);
    benchmark::DoNotOptimize(Crc32(0, buffer.data(), got));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
  state.SetLabel(state.range(0) ? "huge pages" : "4 KiB pages");
}
BENCHMARK(BM_ReadAndChecksum)->Arg(1)->Arg(0)->UseRealTime();

void BM_ReadOnly(benchmark::State& state) {
  ImageBuffer buffer;
  buffer.UseHugePages(state.range(0) != 0);
  buffer.Allocate(kImageSize);
  for (auto _ : state) {
    std::FILE* file = std::fopen(ImageFile().c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, kImageSize, file));
    std::fclose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
  state.SetLabel(state.range(0) ? "huge pages" : "4 KiB pages");
}
BENCHMARK(BM_ReadOnly)->Arg(1)->Arg(0)->UseRealTime();

}  // namespace
}  // namespace vorn
