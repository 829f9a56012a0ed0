// Throughput of the CRC-32 paths, zlib's crc32 and the byte-order helpers on a 32 MiB image.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "ident/byte_order.h"
#include "ident/crc32.h"

namespace vorn {
namespace {

// 32 << 20 is 33,554,432 bytes; every benchmark here reports iterations times this figure, so each
// iteration must process exactly that many bytes.
constexpr size_t kImageSize = 32u << 20;

// Fills the image from a linear congruential sequence with a fixed seed, so every run and every
// benchmark checksums the same bytes.
std::vector<uint8_t> MakeImage() {
  std::vector<uint8_t> image(kImageSize);
  uint32_t state = 0x12345678u;
  for (uint8_t& byte : image) {
    state = state * 1664525u + 1013904223u;
    // Keeps the top byte of the state, because the low bits of this power-of-two-modulus
    // recurrence repeat with short periods.
    byte = static_cast<uint8_t>(state >> 24);
  }
  return image;
}

// Built once, on first use, and shared read-only; the benchmarks that swap bytes in place copy it
// into a vector of their own instead.
const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = MakeImage();
  return image;
}

using CrcFunction = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// needs names the path that function depends on; when it is unsupported, the benchmark is skipped
// rather than running instructions the processor lacks. Only the dispatched Crc32 gets a label,
// naming the path it selected.
void BM_Crc(benchmark::State& state, CrcFunction function, Crc32Path needs) {
  if (!Crc32PathSupported(needs)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  const std::vector<uint8_t>& image = Image();
  for (auto _ : state)
    benchmark::DoNotOptimize(function(0, image.data(), image.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
  if (function == Crc32) state.SetLabel(Crc32PathName(SelectedCrc32Path()));
}
BENCHMARK_CAPTURE(BM_Crc, ByteTable, Crc32ByteTable, Crc32Path::kPortable);
BENCHMARK_CAPTURE(BM_Crc, Portable, Crc32Portable, Crc32Path::kPortable);
BENCHMARK_CAPTURE(BM_Crc, Clmul, Crc32Clmul, Crc32Path::kClmul);
BENCHMARK_CAPTURE(BM_Crc, Vpclmul, Crc32Vpclmul, Crc32Path::kVpclmul);
BENCHMARK_CAPTURE(BM_Crc, Vpclmul256, Crc32Vpclmul256, Crc32Path::kVpclmul256);
// The dispatched entry declares the portable path as its need, so it is skipped only if that path
// is reported unsupported.
BENCHMARK_CAPTURE(BM_Crc, Dispatched, Crc32, Crc32Path::kPortable);

// The ARM64 paths, which have no function of their own.
void BM_CrcWith(benchmark::State& state, Crc32Path path) {
  if (!Crc32PathSupported(path)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  const std::vector<uint8_t>& image = Image();
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32With(path, 0, image.data(), image.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK_CAPTURE(BM_CrcWith, ArmCrc, Crc32Path::kArmCrc);
BENCHMARK_CAPTURE(BM_CrcWith, ArmPmull, Crc32Path::kArmPmull);

void BM_ZlibCrc32(benchmark::State& state) {
  const std::vector<uint8_t>& image = Image();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0, image.data(), static_cast<uInt>(image.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_ZlibCrc32);

void BM_SwapBytePairs(benchmark::State& state) {
  std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    // The count is in 16-bit pairs, 16,777,216 for 32 MiB; ClobberMemory keeps the compiler from
    // dropping the stores, since nothing reads them.
    SwapBytePairs(image.data(), image.size() / 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_SwapBytePairs);

void BM_SwapHalfWords(benchmark::State& state) {
  std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    // The count is in 32-bit words, 8,388,608 for 32 MiB, so the whole image is still covered.
    SwapHalfWords(image.data(), image.size() / 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_SwapHalfWords);

void BM_Crc32OfByteSwapped(benchmark::State& state, Crc32Path path) {
  if (!Crc32PathSupported(path)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  const std::vector<uint8_t>& image = Image();
  for (auto _ : state) {
    // Reads the shared image without changing it, unlike the swap-checksum-swap benchmark below,
    // so no copy is needed.
    benchmark::DoNotOptimize(Crc32OfByteSwapped(path, 0, image.data(), image.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, Portable, Crc32Path::kPortable);
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, Clmul, Crc32Path::kClmul);
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, Vpclmul, Crc32Path::kVpclmul);
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, Vpclmul256, Crc32Path::kVpclmul256);
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, ArmCrc, Crc32Path::kArmCrc);
BENCHMARK_CAPTURE(BM_Crc32OfByteSwapped, ArmPmull, Crc32Path::kArmPmull);

// Swap in place, checksum, swap back: what the byte-swapped checksum replaces.
void BM_SwapCrcSwapBack(benchmark::State& state) {
  // A private copy, because it is swapped in place; the two swaps cancel, so every iteration
  // checksums the same swapped bytes with the dispatched Crc32.
  std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    SwapBytePairs(image.data(), image.size() / 2);
    benchmark::DoNotOptimize(Crc32(0, image.data(), image.size()));
    SwapBytePairs(image.data(), image.size() / 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImageSize);
}
BENCHMARK(BM_SwapCrcSwapBack);

}  // namespace
}  // namespace vorn
