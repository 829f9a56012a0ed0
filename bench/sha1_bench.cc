// Throughput of the big-endian SHA-1 on a 32 MiB image stored in each of the three orders. The
// big-endian case is a plain SHA-1, what sha1sum computes over the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ident/byte_order.h"
#include "ident/sha1.h"

namespace vorn {
namespace {

constexpr size_t kImageSize = 32u << 20;

enum class Stored { kBigEndian, kByteSwapped, kWordSwapped };

std::vector<uint8_t> MakeImage(Stored stored) {
  std::vector<uint8_t> image(kImageSize);
  uint32_t state = 0x12345678u;
  for (uint8_t& byte : image) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  const uint8_t header[4] = {0x80, 0x37, 0x12, 0x40};
  std::copy(header, header + 4, image.begin());
  if (stored == Stored::kByteSwapped) SwapBytePairs(image.data(), kImageSize / 2);
  if (stored == Stored::kWordSwapped) {
    SwapHalfWords(image.data(), kImageSize / 4);
    SwapBytePairs(image.data(), kImageSize / 2);
  }
  return image;
}

void BM_Sha1OfBigEndian(benchmark::State& state, Stored stored) {
  const std::vector<uint8_t> image = MakeImage(stored);
  for (auto _ : state)
    benchmark::DoNotOptimize(Sha1OfBigEndian(image.data(), image.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK_CAPTURE(BM_Sha1OfBigEndian, BigEndian, Stored::kBigEndian)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha1OfBigEndian, ByteSwapped, Stored::kByteSwapped)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha1OfBigEndian, WordSwapped, Stored::kWordSwapped)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
