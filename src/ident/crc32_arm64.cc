// CRC-32 on ARM64: the ARMv8 CRC32 instructions (eight bytes an instruction) and 128-bit folding
// with PMULL. Each function carries its own target attribute, so the library still builds for
// baseline ARMv8-A; the dispatcher calls them only where the auxiliary vector names the features.
#include "ident/crc32_internal.h"

#if VORN_CRC32_ARM64

#include <arm_acle.h>
#include <arm_neon.h>

#include <cstring>

#if defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace vorn::crc32_internal {
namespace {

#define VORN_TARGET_CRC __attribute__((target("+crc")))
#define VORN_TARGET_PMULL __attribute__((target("+crc+crypto")))

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Eight bytes loaded little-endian, put in the given order. The compiler turns each into a
// single REV16, ROR or REV32.
template <LoadOrder kOrder>
inline uint64_t InOrder64(uint64_t v) {
  if constexpr (kOrder == LoadOrder::kPairsSwapped) {
    return ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
  } else if constexpr (kOrder == LoadOrder::kHalvesSwapped) {
    return ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
  } else if constexpr (kOrder == LoadOrder::kWordsReversed) {
    const uint64_t r = __builtin_bswap64(v);
    return (r >> 32) | (r << 32);
  }
  return v;
}

template <LoadOrder kOrder>
inline uint32_t InOrder32(uint32_t v) {
  if constexpr (kOrder == LoadOrder::kPairsSwapped) {
    return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
  } else if constexpr (kOrder == LoadOrder::kHalvesSwapped) {
    return (v << 16) | (v >> 16);
  } else if constexpr (kOrder == LoadOrder::kWordsReversed) {
    return __builtin_bswap32(v);
  }
  return v;
}

// Any length, in the given order. Eight-byte steps keep words and pairs where they are from the
// start of the data; what is left after them is at most one word, one pair and one byte, of
// which only whole units of the order are reordered.
template <LoadOrder kOrder>
VORN_TARGET_CRC uint32_t UpdateCrcImpl(uint32_t reg, const uint8_t* p, size_t length) {
  for (; length >= 32; length -= 32, p += 32) {
    reg = __crc32d(reg, InOrder64<kOrder>(Load64(p)));
    reg = __crc32d(reg, InOrder64<kOrder>(Load64(p + 8)));
    reg = __crc32d(reg, InOrder64<kOrder>(Load64(p + 16)));
    reg = __crc32d(reg, InOrder64<kOrder>(Load64(p + 24)));
  }
  for (; length >= 8; length -= 8, p += 8)
    reg = __crc32d(reg, InOrder64<kOrder>(Load64(p)));
  if (length >= 4) {
    reg = __crc32w(reg, InOrder32<kOrder>(Load32(p)));
    p += 4;
    length -= 4;
  }
  if (length >= 2) {
    uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    if constexpr (kOrder == LoadOrder::kPairsSwapped) pair = __builtin_bswap16(pair);
    reg = __crc32h(reg, pair);
    p += 2;
    length -= 2;
  }
  if (length > 0) reg = __crc32b(reg, *p);
  return reg;
}

// Folding with PMULL is the scheme of the PCLMULQDQ path (crc32_clmul.cc explains it and the
// constants); PMULL and PMULL2 multiply the low and the high 64-bit halves as PCLMULQDQ does
// with selectors 0x00 and 0x11. The folded 128-bit block is then taken by two CRC32X
// instructions from a register of zero: the checksum of a block that stands for all the data
// before it, which spares the Barrett reduction.

// x^n mod P as a reflected 32-bit value (bit i holds x^(31-i)).
constexpr uint32_t XPowModP(unsigned n) {
  uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < n; ++i)
    r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0u);
  return r;
}

// The multiplier that moves a reflected 64-bit half by x^(n+32).
constexpr uint64_t FoldConstant(unsigned n) { return uint64_t{XPowModP(n)} << 1; }

// The constants that move a block forward by kDistance bits: lane 0 multiplies the low
// (high-power) half of a block, lane 1 the high half.
template <unsigned kDistance>
VORN_TARGET_PMULL inline uint64x2_t FoldPair() {
  constexpr uint64_t kPair[2] = {FoldConstant(kDistance + 32), FoldConstant(kDistance - 32)};
  return vld1q_u64(kPair);
}

VORN_TARGET_PMULL inline uint64x2_t FoldXor(uint64x2_t x, uint64x2_t k, uint64x2_t d) {
  const poly128_t low = vmull_p64(vgetq_lane_u64(x, 0), vgetq_lane_u64(k, 0));
  const poly128_t high = vmull_high_p64(vreinterpretq_p64_u64(x), vreinterpretq_p64_u64(k));
  return veorq_u64(veorq_u64(vreinterpretq_u64_p128(low), vreinterpretq_u64_p128(high)), d);
}

template <LoadOrder kOrder>
VORN_TARGET_PMULL inline uint64x2_t Load128(const uint8_t* p) {
  const uint8x16_t v = vld1q_u8(p);
  if constexpr (kOrder == LoadOrder::kPairsSwapped) {
    return vreinterpretq_u64_u8(vrev16q_u8(v));
  } else if constexpr (kOrder == LoadOrder::kHalvesSwapped) {
    return vreinterpretq_u64_u16(vrev32q_u16(vreinterpretq_u16_u8(v)));
  } else if constexpr (kOrder == LoadOrder::kWordsReversed) {
    return vreinterpretq_u64_u8(vrev32q_u8(v));
  }
  return vreinterpretq_u64_u8(v);
}

template <LoadOrder kOrder>
VORN_TARGET_PMULL uint32_t FoldPmullImpl(uint32_t reg, const uint8_t* p, size_t blocks) {
  const uint64x2_t preset = vreinterpretq_u64_u32(vsetq_lane_u32(reg, vdupq_n_u32(0), 0));
  uint64x2_t x0 = veorq_u64(Load128<kOrder>(p), preset);
  p += 16;
  --blocks;
  const uint64x2_t k128 = FoldPair<128>();
  if (blocks >= 3) {
    // Four independent chains hide the multiplier's latency.
    uint64x2_t x1 = Load128<kOrder>(p);
    uint64x2_t x2 = Load128<kOrder>(p + 16);
    uint64x2_t x3 = Load128<kOrder>(p + 32);
    p += 48;
    blocks -= 3;
    const uint64x2_t k512 = FoldPair<512>();
    for (; blocks >= 4; blocks -= 4, p += 64) {
      x0 = FoldXor(x0, k512, Load128<kOrder>(p));
      x1 = FoldXor(x1, k512, Load128<kOrder>(p + 16));
      x2 = FoldXor(x2, k512, Load128<kOrder>(p + 32));
      x3 = FoldXor(x3, k512, Load128<kOrder>(p + 48));
    }
    x0 = FoldXor(x0, k128, x1);
    x0 = FoldXor(x0, k128, x2);
    x0 = FoldXor(x0, k128, x3);
  }
  for (; blocks > 0; --blocks, p += 16)
    x0 = FoldXor(x0, k128, Load128<kOrder>(p));
  return __crc32d(__crc32d(0, vgetq_lane_u64(x0, 0)), vgetq_lane_u64(x0, 1));
}

}  // namespace

ArmFeatures DetectArmFeatures() {
  ArmFeatures features;
#if defined(__linux__)
  const unsigned long hwcap = getauxval(AT_HWCAP);
  features.crc = (hwcap & HWCAP_CRC32) != 0;
  features.pmull = features.crc && (hwcap & HWCAP_PMULL) != 0;
#endif
  return features;
}

uint32_t UpdateArmCrc(uint32_t reg, const uint8_t* data, size_t length, LoadOrder order) {
  switch (order) {
    case LoadOrder::kAsStored:
      return UpdateCrcImpl<LoadOrder::kAsStored>(reg, data, length);
    case LoadOrder::kPairsSwapped:
      return UpdateCrcImpl<LoadOrder::kPairsSwapped>(reg, data, length);
    case LoadOrder::kHalvesSwapped:
      return UpdateCrcImpl<LoadOrder::kHalvesSwapped>(reg, data, length);
    case LoadOrder::kWordsReversed:
      return UpdateCrcImpl<LoadOrder::kWordsReversed>(reg, data, length);
  }
  return reg;
}

uint32_t FoldPmull(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order) {
  switch (order) {
    case LoadOrder::kAsStored:
      return FoldPmullImpl<LoadOrder::kAsStored>(reg, data, blocks);
    case LoadOrder::kPairsSwapped:
      return FoldPmullImpl<LoadOrder::kPairsSwapped>(reg, data, blocks);
    case LoadOrder::kHalvesSwapped:
      return FoldPmullImpl<LoadOrder::kHalvesSwapped>(reg, data, blocks);
    case LoadOrder::kWordsReversed:
      return FoldPmullImpl<LoadOrder::kWordsReversed>(reg, data, blocks);
  }
  return reg;
}

}  // namespace vorn::crc32_internal

#endif  // VORN_CRC32_ARM64
