// CRC-32 tables, the portable and one-byte paths, and the choice of path at run time.
#include "ident/crc32.h"

#include <algorithm>

#include "core/byte_loads.h"
#include "ident/byte_order.h"
#include "ident/crc32_internal.h"

namespace vorn {
namespace {

// kTables[0][b] is the register change for byte b; kTables[k][b] is that of byte b followed by
// k zero bytes, so sixteen bytes can be looked up at once and the results combined by XOR.
struct CrcTables {
  uint32_t t[16][256];
};

constexpr CrcTables MakeTables() {
  CrcTables tables{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t reg = b;
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0u);
    tables.t[0][b] = reg;
  }
  for (int k = 1; k < 16; ++k) {
    for (int b = 0; b < 256; ++b) {
      const uint32_t prev = tables.t[k - 1][b];
      tables.t[k][b] = (prev >> 8) ^ tables.t[0][prev & 0xFF];
    }
  }
  return tables;
}

constexpr CrcTables kTables = MakeTables();
static_assert(kTables.t[0][1] == 0x77073096u && kTables.t[0][255] == 0x2D02EF8Du);

struct CpuFeatures {
  bool clmul = false;
  bool vpclmul = false;
};

CpuFeatures DetectFeatures() {
  CpuFeatures features;
#if VORN_CRC32_X86
  // libgcc's checks include the operating system's consent (XGETBV) for the AVX-512 state.
  __builtin_cpu_init();
  features.clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  features.vpclmul = features.clmul && __builtin_cpu_supports("vpclmulqdq") &&
                     __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512bw");
#endif
  return features;
}

const CpuFeatures& Features() {
  static const CpuFeatures features = DetectFeatures();
  return features;
}

// Below this many bytes the folding set-up and final reduction cost more than table lookups.
constexpr size_t kClmulMinLength = 64;

}  // namespace

namespace crc32_internal {

uint32_t UpdatePortable(uint32_t reg, const uint8_t* data, size_t length) {
  const auto& t = kTables.t;
  while (length >= 16) {
    // Byte j of the block is followed by 15 - j more, hence table 15 - j.
    const uint32_t a = LoadLe32(data) ^ reg;
    const uint32_t b = LoadLe32(data + 4);
    const uint32_t c = LoadLe32(data + 8);
    const uint32_t d = LoadLe32(data + 12);
    reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
    data += 16;
    length -= 16;
  }
  while (length > 0) {
    reg = (reg >> 8) ^ t[0][(reg ^ *data++) & 0xFF];
    --length;
  }
  return reg;
}

namespace {

// Copies a cache-sized block at a time into scratch space in the wanted order and checksums
// that. Blocks are a whole number of words, so pairs and words never straddle two of them.
uint32_t UpdatePortableInOrder(uint32_t reg, const uint8_t* data, size_t length,
                               LoadOrder order) {
  uint8_t scratch[4096];
  while (length > 0) {
    const size_t chunk = std::min(length, sizeof(scratch));
    size_t converted = 0;
    if (order == LoadOrder::kPairsSwapped) {
      converted = chunk & ~size_t{1};
      CopySwappingBytePairs(scratch, data, converted / 2);
    } else {
      converted = chunk & ~size_t{3};
      CopySwappingHalfWords(scratch, data, converted / 4);
      if (order == LoadOrder::kWordsReversed) SwapBytePairs(scratch, converted / 2);
    }
    std::copy(data + converted, data + chunk, scratch + converted);
    reg = UpdatePortable(reg, scratch, chunk);
    data += chunk;
    length -= chunk;
  }
  return reg;
}

}  // namespace

uint32_t UpdateRegister(Crc32Path path, uint32_t reg, const uint8_t* data, size_t length,
                        LoadOrder order) {
  size_t done = 0;
#if VORN_CRC32_X86
  const size_t blocks = length / 16;
  if (path == Crc32Path::kVpclmul && blocks >= kVpclmulMinBlocks) {
    reg = FoldVpclmul(reg, data, blocks, order);
    done = blocks * 16;
  } else if (path != Crc32Path::kPortable && length >= kClmulMinLength) {
    reg = FoldClmul(reg, data, blocks, order);
    done = blocks * 16;
  }
#else
  (void)path;
#endif
  // Folding stops at a 16-byte boundary from the start, so words are still aligned here.
  return order == LoadOrder::kAsStored
             ? UpdatePortable(reg, data + done, length - done)
             : UpdatePortableInOrder(reg, data + done, length - done, order);
}

}  // namespace crc32_internal

Crc32Path SelectedCrc32Path() {
  const CpuFeatures& features = Features();
  if (features.vpclmul) return Crc32Path::kVpclmul;
  if (features.clmul) return Crc32Path::kClmul;
  return Crc32Path::kPortable;
}

const char* Crc32PathName(Crc32Path path) {
  switch (path) {
    case Crc32Path::kPortable:
      return "portable";
    case Crc32Path::kClmul:
      return "clmul";
    case Crc32Path::kVpclmul:
      return "vpclmul";
  }
  return "unknown";
}

bool Crc32PathSupported(Crc32Path path) {
  switch (path) {
    case Crc32Path::kPortable:
      return true;
    case Crc32Path::kClmul:
      return Features().clmul;
    case Crc32Path::kVpclmul:
      return Features().vpclmul;
  }
  return false;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
  static const Crc32Path path = SelectedCrc32Path();
  if (data == nullptr) return 0;
  return ~crc32_internal::UpdateRegister(path, ~crc, data, length,
                                         crc32_internal::LoadOrder::kAsStored);
}

uint32_t Crc32With(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  if (!Crc32PathSupported(path)) path = Crc32Path::kPortable;
  return ~crc32_internal::UpdateRegister(path, ~crc, data, length,
                                         crc32_internal::LoadOrder::kAsStored);
}

uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32With(Crc32Path::kPortable, crc, data, length);
}

uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32With(Crc32Path::kClmul, crc, data, length);
}

uint32_t Crc32Vpclmul(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32With(Crc32Path::kVpclmul, crc, data, length);
}

uint32_t Crc32ByteTable(uint32_t crc, const uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  uint32_t reg = ~crc;
  for (size_t i = 0; i < length; ++i)
    reg = (reg >> 8) ^ kTables.t[0][(reg ^ data[i]) & 0xFF];
  return ~reg;
}

}  // namespace vorn
