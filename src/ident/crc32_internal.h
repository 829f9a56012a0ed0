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

namespace vorn::crc32_internal {

// Slicing-by-16 over any length.
uint32_t UpdatePortable(uint32_t reg, const uint8_t* data, size_t length);

// Folds whole 16-byte blocks into the register and returns the register after them. With
// swap_pairs the two bytes of every 16-bit pair are exchanged as they are loaded, so the result
// is that of the pair-swapped bytes; the memory is only read. FoldClmul takes blocks >= 1,
// FoldVpclmul blocks >= kVpclmulMinBlocks; only call them where Crc32PathSupported says so.
#if VORN_CRC32_X86
inline constexpr size_t kVpclmulMinBlocks = 16;
uint32_t FoldClmul(uint32_t reg, const uint8_t* data, size_t blocks, bool swap_pairs);
uint32_t FoldVpclmul(uint32_t reg, const uint8_t* data, size_t blocks, bool swap_pairs);
#endif

// The register after data (pair-swapped as it is read when swap_pairs is set; an odd last byte
// is taken as it is), by the given path, which the caller has checked is supported.
uint32_t UpdateRegister(Crc32Path path, uint32_t reg, const uint8_t* data, size_t length,
                        bool swap_pairs);

}  // namespace vorn::crc32_internal
