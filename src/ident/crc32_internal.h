// Pieces shared by the CRC-32 paths and the byte-swapped checksum; not for use outside ident/.
// Everything here works on the raw CRC register (preset and final inversion left to the caller).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ident/crc32.h"

#if defined(__x86_64__) || defined(__i386__)
#define VORN_CRC32_X86 1
#else
#define VORN_CRC32_X86 0
#endif

#if defined(__aarch64__)
#define VORN_CRC32_ARM64 1
#else
#define VORN_CRC32_ARM64 0
#endif

namespace vorn::crc32_internal {

// Slicing-by-16 over any length.
uint32_t UpdatePortable(uint32_t reg, const uint8_t* data, size_t length);

// The order in which the bytes of the data are taken as they are loaded; the memory itself is
// only read. Words and pairs count from the start of the data.
enum class LoadOrder {
  kAsStored,
  kPairsSwapped,   // b0 b1 -> b1 b0 in every 16-bit pair
  kHalvesSwapped,  // b0 b1 b2 b3 -> b2 b3 b0 b1 in every 32-bit word
  kWordsReversed,  // b0 b1 b2 b3 -> b3 b2 b1 b0 in every 32-bit word (both of the above)
};

// Folds whole 16-byte blocks into the register, each loaded in the given order, and returns
// the register after them. FoldClmul takes blocks >= 1, the wide ones blocks >= kVpclmulMinBlocks
// (one round of their main loop); only call them where Crc32PathSupported says so.
#if VORN_CRC32_X86
inline constexpr size_t kVpclmulMinBlocks = 16;
uint32_t FoldClmul(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order);
uint32_t FoldVpclmul(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order);
uint32_t FoldVpclmul256(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order);

// What decides which x86 paths run: the processor's CPUID feature words and XCR0, the register
// state the operating system saves on a context switch (read by XGETBV, which only exists where
// CPUID reports OSXSAVE; zero where it does not). Vector instructions whose registers the
// operating system does not save must not be used even when the processor has them.
struct X86Features {
  uint32_t leaf1Ecx;  // CPUID leaf 1, ECX
  uint32_t leaf7Ebx;  // CPUID leaf 7 sub-leaf 0, EBX and ECX (zero where leaf 7 is absent)
  uint32_t leaf7Ecx;
  uint64_t xcr0;
};
X86Features ReadX86Features();

struct X86PathSupport {
  bool clmul;
  bool vpclmul256;
  bool vpclmul;
};
X86PathSupport SupportedX86Paths(const X86Features& features);
#endif

#if VORN_CRC32_ARM64
// What the auxiliary vector says of the processor: the CRC32 instructions, and PMULL (counted
// only together with them, as the folding path ends with them).
struct ArmFeatures {
  bool crc = false;
  bool pmull = false;
};
ArmFeatures DetectArmFeatures();
// The register after data of any length by the CRC32 instructions; bytes after the last whole
// unit of the order are taken as stored, as by UpdateRegister.
uint32_t UpdateArmCrc(uint32_t reg, const uint8_t* data, size_t length, LoadOrder order);
// Folds whole 16-byte blocks (blocks >= 1) with PMULL, as FoldClmul does.
uint32_t FoldPmull(uint32_t reg, const uint8_t* data, size_t blocks, LoadOrder order);
#endif

// The register after data taken in the given order, by the given path, which the caller has
// checked is supported. Bytes after the last whole unit of the order (an odd last byte; one to
// three bytes after the last whole word) are taken as they are stored.
uint32_t UpdateRegister(Crc32Path path, uint32_t reg, const uint8_t* data, size_t length,
                        LoadOrder order);

}  // namespace vorn::crc32_internal
