// CRC-32 by carry-less multiplication: 128-bit folding with PCLMULQDQ, and 256-bit (AVX2) and
// 512-bit (AVX-512) folding with VPCLMULQDQ. Each function carries its own target attribute, so
// the library still builds for baseline x86-64; the dispatcher calls them only on processors that
// have the instructions.
#include "ident/crc32_internal.h"

#if VORN_CRC32_X86

// GCC 12's AVX-512 headers fill "don't care" operands with a self-initialised variable, which its
// own -Wuninitialized then reports at every use (GCC bug 105593); the warning is silenced for the
// header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace vorn::crc32_internal {
namespace {

// How the folding works
// ---------------------
// Arithmetic is on polynomials over GF(2) modulo P = x^32 + x^26 + x^23 + ... + 1 (0x104C11DB7).
// The checksum register is the message M, taken as a polynomial whose first bit read is the
// highest power, times x^32, mod P (the preset is XORed into the first four bytes, the
// inversion at the end is left to the caller). The CRC is "reflected": in every integer the
// least significant bit holds the highest power. So 16 bytes loaded little-endian into a 128-bit
// register hold coefficients x^127 (bit 0) down to x^0 (bit 127), and the low 64-bit half H
// holds the high powers: the block is A = H * x^64 + L.
//
// Folding. Moving a block A forward by T bits, onto the block T bits later, means
// A * x^T = H * x^(T+64) + L * x^T, and modulo P each power can be replaced by its 32-bit
// remainder: A * x^T == H * (x^(T+64) mod P) + L * (x^T mod P). Both products have fewer than 96
// bits, so the result fits in the block it is XORed onto, and the register never grows.
//
// Constants. PCLMULQDQ multiplies two 64-bit halves into 127 bits. A reflected 64-bit operand
// times a constant stored as (reflected 32-bit remainder) << 1, i.e. bit j holding x^(32-j),
// lands in the 128-bit register already shifted by x^32. So the constant for the high half is
// x^(T+64-32) mod P and that for the low half x^(T-32) mod P, each bit-reflected and shifted
// left by one (FoldConstant below computes them, they are not typed in):
//   fold by 128 bits (one block):            x^160, x^96
//   fold by 512 bits (four blocks, 64 B):    x^544, x^480
//   fold by 2048 bits (four zmm, 256 B):     x^2080, x^2016
//   zmm lane i onto lane 3: by 384/256/128:  x^416 x^352, x^288 x^224, x^160 x^96
//   ymm onto ymm 4, 2, 1 registers later:    x^1056 x^992, x^544 x^480, x^288 x^224
//
// Final reduction of one 128-bit block A to the 32-bit register R = A * x^32 mod P:
//   1. 128 -> 96 bits: A * x^32 = H * x^96 + L * x^32 == H * (x^96 mod P) + L * x^32 = S.
//      The product uses constant x^96 mod P (stored the same way, so the product arrives as
//      S's part times x^32), and L * x^32 is the register shifted down by 8 bytes.
//   2. 96 -> 64 bits: S = S1 * x^64 + S0 with S1 the top 32 bits: S == S1 * (x^64 mod P) + S0.
//   3. Barrett reduction of that 64-bit value V = V1 * x^32 + V0: the quotient is
//      q = floor(V1 * mu / x^32) with mu = floor(x^64 / P) (33 bits), exact for polynomials;
//      then V mod P = (V + q * P) mod x^32, the low 32 coefficients of V0 + q * P. Both mu and P
//      are stored bit-reflected in 33 bits (bit j holds x^(32-j)): the products then land so
//      that q is the low 32 bits of the first and the remainder bits 32..63 of the second.

// x^n mod P as a reflected 32-bit value (bit i holds x^(31-i)).
constexpr uint32_t XPowModP(unsigned n) {
  uint32_t r = 0x80000000u;  // x^0
  for (unsigned i = 0; i < n; ++i)
    r = (r >> 1) ^ ((r & 1) ? 0xEDB88320u : 0u);
  return r;
}

// The multiplier that moves a reflected 64-bit half by x^(n+32) (see above).
constexpr uint64_t FoldConstant(unsigned n) { return uint64_t{XPowModP(n)} << 1; }

// A 33-bit polynomial (bit d holds x^d) bit-reflected into bits 0..32 (bit j holds x^(32-j)).
constexpr uint64_t Reflect33(uint64_t poly) {
  uint64_t out = 0;
  for (int d = 0; d <= 32; ++d) {
    if ((poly >> d) & 1) out |= uint64_t{1} << (32 - d);
  }
  return out;
}

constexpr uint64_t kPolynomial = 0x104C11DB7u;

// floor(x^64 / P) by long division, in plain (unreflected) bit order.
constexpr uint64_t BarrettMu() {
  uint64_t rem = 0;
  uint64_t quotient = 0;
  for (int d = 64; d >= 0; --d) {
    rem = (rem << 1) | (d == 64 ? 1 : 0);
    quotient <<= 1;
    if (rem & (uint64_t{1} << 32)) {
      rem ^= kPolynomial;
      quotient |= 1;
    }
  }
  return quotient;
}

constexpr uint64_t kBarrettMu = Reflect33(BarrettMu());
constexpr uint64_t kBarrettPoly = Reflect33(kPolynomial);
static_assert(kBarrettPoly == ((uint64_t{0xEDB88320u} << 1) | 1));
static_assert((BarrettMu() >> 32) == 1, "mu has degree 32");

#define VORN_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))
#define VORN_TARGET_VPCLMUL \
  __attribute__((target("pclmul,sse4.1,vpclmulqdq,avx512f,avx512vl,avx512bw")))
#define VORN_TARGET_VPCLMUL256 __attribute__((target("pclmul,sse4.1,vpclmulqdq,avx2")))

// The pair of fold constants for a distance: the low 64 bits multiply the low (high-power) half
// of a block. A template, so the constants are computed by the compiler, never at run time.
template <unsigned kDistance>
VORN_TARGET_CLMUL inline __m128i FoldPair() {
  constexpr uint64_t kHighPowers = FoldConstant(kDistance + 32);
  constexpr uint64_t kLowPowers = FoldConstant(kDistance - 32);
  return _mm_set_epi64x(static_cast<long long>(kLowPowers), static_cast<long long>(kHighPowers));
}

VORN_TARGET_CLMUL inline __m128i Fold128(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// The byte shuffle that takes 16 stored bytes in the given order.
template <LoadOrder kOrder>
VORN_TARGET_CLMUL inline __m128i OrderMask() {
  if constexpr (kOrder == LoadOrder::kPairsSwapped) {
    return _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
  } else if constexpr (kOrder == LoadOrder::kHalvesSwapped) {
    return _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  } else {
    return _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  }
}

template <LoadOrder kOrder>
VORN_TARGET_CLMUL inline __m128i Load128(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (kOrder != LoadOrder::kAsStored) return _mm_shuffle_epi8(v, OrderMask<kOrder>());
  return v;
}

// The register value of one 128-bit block: steps 1-3 of the final reduction above.
VORN_TARGET_CLMUL uint32_t Reduce128(__m128i a) {
  const __m128i low32 = _mm_setr_epi32(-1, 0, 0, 0);
  constexpr uint64_t kX96 = FoldConstant(96);
  constexpr uint64_t kX64 = FoldConstant(64);
  const __m128i k96 = _mm_cvtsi64_si128(static_cast<long long>(kX96));
  const __m128i k64 = _mm_cvtsi64_si128(static_cast<long long>(kX64));
  const __m128i mu = _mm_cvtsi64_si128(static_cast<long long>(kBarrettMu));
  const __m128i poly = _mm_cvtsi64_si128(static_cast<long long>(kBarrettPoly));
  // 1. S (times x^32) in bits 0..95.
  const __m128i s = _mm_xor_si128(_mm_clmulepi64_si128(a, k96, 0x00), _mm_srli_si128(a, 8));
  // 2. V in bits 0..63.
  const __m128i v =
      _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(s, low32), k64, 0x00), _mm_srli_si128(s, 4));
  // 3. q in bits 0..31 of the first product; V + q * P has the remainder in bits 32..63.
  const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(v, low32), mu, 0x00), low32);
  const __m128i r = _mm_xor_si128(v, _mm_clmulepi64_si128(q, poly, 0x00));
  return static_cast<uint32_t>(_mm_extract_epi32(r, 1));
}

// Folds the remaining blocks one at a time onto x, then reduces.
template <LoadOrder kOrder>
VORN_TARGET_CLMUL uint32_t FinishBlocks(__m128i x, const uint8_t* p, size_t blocks) {
  const __m128i k128 = FoldPair<128>();
  for (; blocks > 0; --blocks, p += 16)
    x = _mm_xor_si128(Fold128(x, k128), Load128<kOrder>(p));
  return Reduce128(x);
}

template <LoadOrder kOrder>
VORN_TARGET_CLMUL uint32_t FoldClmulImpl(uint32_t reg, const uint8_t* p, size_t blocks) {
  __m128i x0 = _mm_xor_si128(Load128<kOrder>(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  p += 16;
  --blocks;
  if (blocks >= 3) {
    // Four independent chains hide the multiplier's latency.
    __m128i x1 = Load128<kOrder>(p);
    __m128i x2 = Load128<kOrder>(p + 16);
    __m128i x3 = Load128<kOrder>(p + 32);
    p += 48;
    blocks -= 3;
    const __m128i k512 = FoldPair<512>();
    for (; blocks >= 4; blocks -= 4, p += 64) {
      x0 = _mm_xor_si128(Fold128(x0, k512), Load128<kOrder>(p));
      x1 = _mm_xor_si128(Fold128(x1, k512), Load128<kOrder>(p + 16));
      x2 = _mm_xor_si128(Fold128(x2, k512), Load128<kOrder>(p + 32));
      x3 = _mm_xor_si128(Fold128(x3, k512), Load128<kOrder>(p + 48));
    }
    const __m128i k128 = FoldPair<128>();
    x0 = _mm_xor_si128(Fold128(x0, k128), x1);
    x0 = _mm_xor_si128(Fold128(x0, k128), x2);
    x0 = _mm_xor_si128(Fold128(x0, k128), x3);
  }
  return FinishBlocks<kOrder>(x0, p, blocks);
}

VORN_TARGET_VPCLMUL inline __m512i Broadcast(__m128i pair) { return _mm512_broadcast_i32x4(pair); }

// Folds every 128-bit lane of x by the lane's constants and XORs d in, in one ternary logic op.
VORN_TARGET_VPCLMUL inline __m512i FoldXor512(__m512i x, __m512i k, __m512i d) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00),
                                   _mm512_clmulepi64_epi128(x, k, 0x11), d, 0x96);
}

template <LoadOrder kOrder>
VORN_TARGET_VPCLMUL inline __m512i Load512(const uint8_t* p) {
  const __m512i v = _mm512_loadu_si512(p);
  if constexpr (kOrder != LoadOrder::kAsStored) {
    return _mm512_shuffle_epi8(v, Broadcast(OrderMask<kOrder>()));
  }
  return v;
}

template <LoadOrder kOrder>
VORN_TARGET_VPCLMUL uint32_t FoldVpclmulImpl(uint32_t reg, const uint8_t* p, size_t blocks) {
  const __m512i preset = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg)));
  __m512i z0 = _mm512_xor_si512(Load512<kOrder>(p), preset);
  __m512i z1 = Load512<kOrder>(p + 64);
  __m512i z2 = Load512<kOrder>(p + 128);
  __m512i z3 = Load512<kOrder>(p + 192);
  p += 256;
  blocks -= 16;
  const __m512i k2048 = Broadcast(FoldPair<2048>());
  for (; blocks >= 16; blocks -= 16, p += 256) {
    z0 = FoldXor512(z0, k2048, Load512<kOrder>(p));
    z1 = FoldXor512(z1, k2048, Load512<kOrder>(p + 64));
    z2 = FoldXor512(z2, k2048, Load512<kOrder>(p + 128));
    z3 = FoldXor512(z3, k2048, Load512<kOrder>(p + 192));
  }
  const __m512i k512 = Broadcast(FoldPair<512>());
  z0 = FoldXor512(z0, k512, z1);
  z0 = FoldXor512(z0, k512, z2);
  z0 = FoldXor512(z0, k512, z3);
  for (; blocks >= 4; blocks -= 4, p += 64)
    z0 = FoldXor512(z0, k512, Load512<kOrder>(p));

  // Lanes 0..2 move forward onto lane 3 (by 384, 256, 128 bits); lane 3 stays as it is.
  const __m512i lanes = _mm512_inserti32x4(
      _mm512_inserti32x4(_mm512_inserti32x4(_mm512_setzero_si512(), FoldPair<384>(), 0),
                         FoldPair<256>(), 1),
      FoldPair<128>(), 2);
  const __m512i folded = FoldXor512(z0, lanes, _mm512_maskz_mov_epi64(0xC0, z0));
  const __m128i x = _mm_ternarylogic_epi64(
      _mm_xor_si128(_mm512_castsi512_si128(folded), _mm512_extracti32x4_epi32(folded, 1)),
      _mm512_extracti32x4_epi32(folded, 2), _mm512_extracti32x4_epi32(folded, 3), 0x96);
  return FinishBlocks<kOrder>(x, p, blocks);
}

VORN_TARGET_VPCLMUL256 inline __m256i Broadcast256(__m128i pair) {
  return _mm256_broadcastsi128_si256(pair);
}

// Folds both 128-bit lanes of x by the lane's constants and XORs d in.
VORN_TARGET_VPCLMUL256 inline __m256i FoldXor256(__m256i x, __m256i k, __m256i d) {
  return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                          _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x11), d));
}

template <LoadOrder kOrder>
VORN_TARGET_VPCLMUL256 inline __m256i Load256(const uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  if constexpr (kOrder != LoadOrder::kAsStored) {
    return _mm256_shuffle_epi8(v, Broadcast256(OrderMask<kOrder>()));
  }
  return v;
}

// The 512-bit scheme on half-width registers: eight chains of two lanes, so that as many
// multiplies are in flight as with four zmm chains (the multiplier's latency is several cycles
// and processors without AVX-512 can still start one or two a cycle). AVX2 has no three-way
// XOR, so each fold takes two.
template <LoadOrder kOrder>
VORN_TARGET_VPCLMUL256 uint32_t FoldVpclmul256Impl(uint32_t reg, const uint8_t* p, size_t blocks) {
  const __m256i preset = _mm256_setr_epi32(static_cast<int>(reg), 0, 0, 0, 0, 0, 0, 0);
  __m256i y0 = _mm256_xor_si256(Load256<kOrder>(p), preset);
  __m256i y1 = Load256<kOrder>(p + 32);
  __m256i y2 = Load256<kOrder>(p + 64);
  __m256i y3 = Load256<kOrder>(p + 96);
  __m256i y4 = Load256<kOrder>(p + 128);
  __m256i y5 = Load256<kOrder>(p + 160);
  __m256i y6 = Load256<kOrder>(p + 192);
  __m256i y7 = Load256<kOrder>(p + 224);
  p += 256;
  blocks -= 16;
  const __m256i k2048 = Broadcast256(FoldPair<2048>());
  for (; blocks >= 16; blocks -= 16, p += 256) {
    y0 = FoldXor256(y0, k2048, Load256<kOrder>(p));
    y1 = FoldXor256(y1, k2048, Load256<kOrder>(p + 32));
    y2 = FoldXor256(y2, k2048, Load256<kOrder>(p + 64));
    y3 = FoldXor256(y3, k2048, Load256<kOrder>(p + 96));
    y4 = FoldXor256(y4, k2048, Load256<kOrder>(p + 128));
    y5 = FoldXor256(y5, k2048, Load256<kOrder>(p + 160));
    y6 = FoldXor256(y6, k2048, Load256<kOrder>(p + 192));
    y7 = FoldXor256(y7, k2048, Load256<kOrder>(p + 224));
  }
  // Halve the chains three times, each of the first half moving onto its partner in the second
  // (128, 64, then 32 bytes on), which keeps the independent work of a tree.
  const __m256i k1024 = Broadcast256(FoldPair<1024>());
  y4 = FoldXor256(y0, k1024, y4);
  y5 = FoldXor256(y1, k1024, y5);
  y6 = FoldXor256(y2, k1024, y6);
  y7 = FoldXor256(y3, k1024, y7);
  const __m256i k512 = Broadcast256(FoldPair<512>());
  y6 = FoldXor256(y4, k512, y6);
  y7 = FoldXor256(y5, k512, y7);
  const __m256i k256 = Broadcast256(FoldPair<256>());
  y7 = FoldXor256(y6, k256, y7);
  for (; blocks >= 2; blocks -= 2, p += 32)
    y7 = FoldXor256(y7, k256, Load256<kOrder>(p));
  // Lane 0 moves forward by 128 bits onto lane 1.
  const __m128i x = _mm_xor_si128(Fold128(_mm256_castsi256_si128(y7), FoldPair<128>()),
                                  _mm256_extracti128_si256(y7, 1));
  return FinishBlocks<kOrder>(x, p, blocks);
}

}  // namespace

uint32_t FoldClmul(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order) {
  switch (order) {
    case LoadOrder::kAsStored:
      return FoldClmulImpl<LoadOrder::kAsStored>(reg, data, blocks);
    case LoadOrder::kPairsSwapped:
      return FoldClmulImpl<LoadOrder::kPairsSwapped>(reg, data, blocks);
    case LoadOrder::kHalvesSwapped:
      return FoldClmulImpl<LoadOrder::kHalvesSwapped>(reg, data, blocks);
    case LoadOrder::kWordsReversed:
      return FoldClmulImpl<LoadOrder::kWordsReversed>(reg, data, blocks);
  }
  return reg;
}

uint32_t FoldVpclmul(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order) {
  switch (order) {
    case LoadOrder::kAsStored:
      return FoldVpclmulImpl<LoadOrder::kAsStored>(reg, data, blocks);
    case LoadOrder::kPairsSwapped:
      return FoldVpclmulImpl<LoadOrder::kPairsSwapped>(reg, data, blocks);
    case LoadOrder::kHalvesSwapped:
      return FoldVpclmulImpl<LoadOrder::kHalvesSwapped>(reg, data, blocks);
    case LoadOrder::kWordsReversed:
      return FoldVpclmulImpl<LoadOrder::kWordsReversed>(reg, data, blocks);
  }
  return reg;
}

uint32_t FoldVpclmul256(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order) {
  switch (order) {
    case LoadOrder::kAsStored:
      return FoldVpclmul256Impl<LoadOrder::kAsStored>(reg, data, blocks);
    case LoadOrder::kPairsSwapped:
      return FoldVpclmul256Impl<LoadOrder::kPairsSwapped>(reg, data, blocks);
    case LoadOrder::kHalvesSwapped:
      return FoldVpclmul256Impl<LoadOrder::kHalvesSwapped>(reg, data, blocks);
    case LoadOrder::kWordsReversed:
      return FoldVpclmul256Impl<LoadOrder::kWordsReversed>(reg, data, blocks);
  }
  return reg;
}

}  // namespace vorn::crc32_internal

#endif  // VORN_CRC32_X86
