// Byte-order conversions and the byte-swapped checksum.
//
// The swaps work on 64-bit words moved with memcpy (no alignment or aliasing assumptions) and
// use only shifts and masks, in fixed-size inner loops that the compiler turns into vector code
// even at -O2; a short tail is done pair by pair.
#include "ident/byte_order.h"

#include <cstring>

#include "ident/crc32_internal.h"

namespace vorn {
namespace {

constexpr uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLowHalves = 0x0000FFFF0000FFFFull;

// Words per inner loop: 64 bytes, a whole number of vector registers at every width.
constexpr size_t kWordsPerStep = 8;
constexpr size_t kBytesPerStep = kWordsPerStep * 8;

inline uint64_t SwapPairsInWord(uint64_t w) {
  return ((w & kLowBytes) << 8) | ((w >> 8) & kLowBytes);
}

inline uint64_t SwapHalvesInWord(uint64_t w) {
  return ((w & kLowHalves) << 16) | ((w >> 16) & kLowHalves);
}

}  // namespace

void CopySwappingBytePairs(uint8_t* dst, const uint8_t* src, size_t pairs) {
  size_t bytes = pairs * 2;
  for (; bytes >= kBytesPerStep; bytes -= kBytesPerStep) {
    uint64_t w[kWordsPerStep];
    std::memcpy(w, src, sizeof(w));
    for (size_t i = 0; i < kWordsPerStep; ++i)
      w[i] = SwapPairsInWord(w[i]);
    std::memcpy(dst, w, sizeof(w));
    src += kBytesPerStep;
    dst += kBytesPerStep;
  }
  for (; bytes >= 2; bytes -= 2) {
    const uint8_t first = src[0];
    dst[0] = src[1];
    dst[1] = first;
    src += 2;
    dst += 2;
  }
}

void SwapBytePairs(uint8_t* data, size_t pairs) {
  if (data == nullptr) return;
  // In place is safe: every step reads its whole block before writing it.
  CopySwappingBytePairs(data, data, pairs);
}

void CopySwappingHalfWords(uint8_t* dst, const uint8_t* src, size_t words) {
  size_t bytes = words * 4;
  for (; bytes >= kBytesPerStep; bytes -= kBytesPerStep) {
    uint64_t w[kWordsPerStep];
    std::memcpy(w, src, sizeof(w));
    for (size_t i = 0; i < kWordsPerStep; ++i)
      w[i] = SwapHalvesInWord(w[i]);
    std::memcpy(dst, w, sizeof(w));
    src += kBytesPerStep;
    dst += kBytesPerStep;
  }
  for (; bytes >= 4; bytes -= 4) {
    uint8_t word[4];
    std::memcpy(word, src, 4);
    dst[0] = word[2];
    dst[1] = word[3];
    dst[2] = word[0];
    dst[3] = word[1];
    src += 4;
    dst += 4;
  }
}

void SwapHalfWords(uint8_t* data, size_t words) {
  if (data == nullptr) return;
  // In place is safe: every step reads its whole block before writing it.
  CopySwappingHalfWords(data, data, words);
}

namespace {

using crc32_internal::LoadOrder;

uint32_t Crc32InOrder(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length,
                      LoadOrder order) {
  if (data == nullptr) return 0;
  if (!Crc32PathSupported(path)) path = Crc32Path::kPortable;
  return ~crc32_internal::UpdateRegister(path, ~crc, data, length, order);
}

Crc32Path FastestPath() {
  static const Crc32Path path = SelectedCrc32Path();
  return path;
}

}  // namespace

uint32_t Crc32OfByteSwapped(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32InOrder(path, crc, data, length, LoadOrder::kPairsSwapped);
}

uint32_t Crc32OfByteSwapped(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32InOrder(FastestPath(), crc, data, length, LoadOrder::kPairsSwapped);
}

uint32_t Crc32OfHalfWordSwapped(Crc32Path path, uint32_t crc, const uint8_t* data,
                                size_t length) {
  return Crc32InOrder(path, crc, data, length, LoadOrder::kHalvesSwapped);
}

uint32_t Crc32OfHalfWordSwapped(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32InOrder(FastestPath(), crc, data, length, LoadOrder::kHalvesSwapped);
}

uint32_t Crc32OfWordReversed(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32InOrder(path, crc, data, length, LoadOrder::kWordsReversed);
}

uint32_t Crc32OfWordReversed(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32InOrder(FastestPath(), crc, data, length, LoadOrder::kWordsReversed);
}

}  // namespace vorn
