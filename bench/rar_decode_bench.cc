// Output throughput of RarReader::ExtractMember on the two timing archives: a 32 MiB LZ member
// and an 8 MiB member in audio mode with two channels. Each run opens the archive, allocates the
// window and the output buffer, and decodes the member whole, as an extraction in a run does.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <string>

#include "archive/rar_reader.h"
#include "core/byte_source.h"
#include "platform/platform.h"

namespace vorn {
namespace {

void BM_RarExtract(benchmark::State& state, const char* archive, const char* member, uint32_t size,
                   uint32_t crc) {
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  RarReader reader;
  const std::string path = std::string(VORN_BENCH_DATA_DIR) + "/rar-bench/" + archive;
  RarExtraction check;
  std::unique_ptr<ByteSource> bytes = OpenFileSource(*platform, path);
  if (bytes == nullptr || !reader.ExtractMember(*bytes, member, size, &check) ||
      check.length != size ||
      crc32(0, check.buffer.get(), check.length) != crc) {
    state.SkipWithError("the member does not extract to its size and CRC-32");
    return;
  }
  for (auto _ : state) {
    RarExtraction x;
    bytes = OpenFileSource(*platform, path);
    reader.ExtractMember(*bytes, member, size, &x);
    benchmark::DoNotOptimize(x.buffer.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK_CAPTURE(BM_RarExtract, Lz32MiB, "lz-32MiB.rar", "rom.bin", 33554432u, 0x32c21f53u)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RarExtract, Audio2Channels8MiB, "audio2-8MiB.rar", "wave8.bin", 8388608u,
                  0x29c660bfu)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
