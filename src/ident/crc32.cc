// CRC-32 tables, the portable and one-byte paths, and the choice of path at run time.
#include "ident/crc32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/byte_loads.h"
#include "ident/byte_order.h"
#include "ident/crc32_internal.h"

#if VORN_CRC32_X86
#include <cpuid.h>
#endif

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
  bool vpclmul256 = false;
  bool vpclmul = false;
  bool armCrc = false;
  bool armPmull = false;
};

CpuFeatures DetectFeatures() {
  CpuFeatures features;
#if VORN_CRC32_X86
  const crc32_internal::X86PathSupport support =
      crc32_internal::SupportedX86Paths(crc32_internal::ReadX86Features());
  features.clmul = support.clmul;
  features.vpclmul256 = support.vpclmul256;
  features.vpclmul = support.vpclmul;
#endif
#if VORN_CRC32_ARM64
  const crc32_internal::ArmFeatures arm = crc32_internal::DetectArmFeatures();
  features.armCrc = arm.crc;
  features.armPmull = arm.pmull;
#endif
  return features;
}

// VORN_CRC_PATH in the environment names a path the processor is to count as its fastest: the
// paths above it count as missing. "portable" takes every fast path away, the way to test the
// portable path end to end where an emulator cannot take the features away; "clmul",
// "vpclmul256" and "arm-crc" stand in for processors without the wider paths, for measuring.
const CpuFeatures& Features() {
  static const CpuFeatures features = [] {
    const char* wanted = std::getenv("VORN_CRC_PATH");
    const std::string path = wanted == nullptr ? "" : wanted;
    if (path == "portable") return CpuFeatures{};
    CpuFeatures detected = DetectFeatures();
    if (path == "clmul") detected.vpclmul256 = false;
    if (path == "clmul" || path == "vpclmul256") detected.vpclmul = false;
    if (path == "arm-crc") detected.armPmull = false;
    return detected;
  }();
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

#if VORN_CRC32_X86

// The feature bits the paths need, by CPUID word.
constexpr uint32_t kLeaf1Pclmul = 1u << 1;
constexpr uint32_t kLeaf1Ssse3 = 1u << 9;
constexpr uint32_t kLeaf1Sse41 = 1u << 19;
constexpr uint32_t kLeaf1Osxsave = 1u << 27;
constexpr uint32_t kLeaf1Avx = 1u << 28;
constexpr uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr uint32_t kLeaf7EbxAvx512f = 1u << 16;
constexpr uint32_t kLeaf7EbxAvx512bw = 1u << 30;
constexpr uint32_t kLeaf7EbxAvx512vl = 1u << 31;
constexpr uint32_t kLeaf7EcxVpclmul = 1u << 10;
// XCR0: the XMM and YMM upper halves; then the opmask registers, the ZMM upper halves of
// registers 0-15 and registers 16-31.
constexpr uint64_t kXcr0Ymm = (1u << 1) | (1u << 2);
constexpr uint64_t kXcr0Zmm = kXcr0Ymm | (1u << 5) | (1u << 6) | (1u << 7);

X86Features ReadX86Features() {
  X86Features features{0, 0, 0, 0};
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) features.leaf1Ecx = ecx;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    features.leaf7Ebx = ebx;
    features.leaf7Ecx = ecx;
  }
  if (features.leaf1Ecx & kLeaf1Osxsave) {
    // In assembly: the _xgetbv intrinsic needs the file built for XSAVE, which would let the
    // compiler use XSAVE instructions anywhere in it.
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    features.xcr0 = (uint64_t{high} << 32) | low;
  }
  return features;
}

X86PathSupport SupportedX86Paths(const X86Features& features) {
  const auto has = [](uint64_t word, uint64_t bits) { return (word & bits) == bits; };
  X86PathSupport support{false, false, false};
  support.clmul = has(features.leaf1Ecx, kLeaf1Pclmul | kLeaf1Ssse3 | kLeaf1Sse41);
  // Without OSXSAVE there is no XCR0 to trust, whatever the word says.
  const bool osxsave = has(features.leaf1Ecx, kLeaf1Osxsave);
  support.vpclmul256 = support.clmul && osxsave && has(features.leaf1Ecx, kLeaf1Avx) &&
                       has(features.leaf7Ebx, kLeaf7EbxAvx2) &&
                       has(features.leaf7Ecx, kLeaf7EcxVpclmul) && has(features.xcr0, kXcr0Ymm);
  support.vpclmul =
      support.vpclmul256 &&
      has(features.leaf7Ebx, kLeaf7EbxAvx512f | kLeaf7EbxAvx512bw | kLeaf7EbxAvx512vl) &&
      has(features.xcr0, kXcr0Zmm);
  return support;
}

#endif  // VORN_CRC32_X86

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
  } else if (path == Crc32Path::kVpclmul256 && blocks >= kVpclmulMinBlocks) {
    reg = FoldVpclmul256(reg, data, blocks, order);
    done = blocks * 16;
  } else if (path != Crc32Path::kPortable && length >= kClmulMinLength) {
    reg = FoldClmul(reg, data, blocks, order);
    done = blocks * 16;
  }
#elif VORN_CRC32_ARM64
  if (path == Crc32Path::kArmPmull && length >= kClmulMinLength) {
    reg = FoldPmull(reg, data, length / 16, order);
    done = length / 16 * 16;
  }
  if (path == Crc32Path::kArmCrc || path == Crc32Path::kArmPmull)
    return UpdateArmCrc(reg, data + done, length - done, order);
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
  if (features.vpclmul256) return Crc32Path::kVpclmul256;
  if (features.clmul) return Crc32Path::kClmul;
  if (features.armPmull) return Crc32Path::kArmPmull;
  if (features.armCrc) return Crc32Path::kArmCrc;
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
    case Crc32Path::kVpclmul256:
      return "vpclmul256";
    case Crc32Path::kArmCrc:
      return "arm-crc";
    case Crc32Path::kArmPmull:
      return "arm-pmull";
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
    case Crc32Path::kVpclmul256:
      return Features().vpclmul256;
    case Crc32Path::kArmCrc:
      return Features().armCrc;
    case Crc32Path::kArmPmull:
      return Features().armPmull;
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

uint32_t Crc32Vpclmul256(uint32_t crc, const uint8_t* data, size_t length) {
  return Crc32With(Crc32Path::kVpclmul256, crc, data, length);
}

uint32_t Crc32ByteTable(uint32_t crc, const uint8_t* data, size_t length) {
  if (data == nullptr) return 0;
  uint32_t reg = ~crc;
  for (size_t i = 0; i < length; ++i)
    reg = (reg >> 8) ^ kTables.t[0][(reg ^ data[i]) & 0xFF];
  return ~reg;
}

}  // namespace vorn
