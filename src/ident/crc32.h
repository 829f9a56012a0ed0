// CRC-32 of ZIP and gzip: reflected polynomial 0xEDB88320, register preset to all ones, result
// inverted. Every function here has zlib's crc32() contract: pass 0 for a fresh checksum and the
// previous result to go on, so Crc32(Crc32(0, a), b) == Crc32(0, a followed by b). Absent data
// (a null pointer) gives 0 whatever the other arguments, as zlib does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

// The ways of computing the checksum. The values only name a path; the dispatcher ranks them.
enum class Crc32Path {
  kPortable,    // slicing-by-16 tables, plain C++
  kClmul,       // 128-bit carry-less multiply folding (PCLMULQDQ)
  kVpclmul,     // 512-bit carry-less multiply folding (VPCLMULQDQ with AVX-512)
  kVpclmul256,  // 256-bit carry-less multiply folding (VPCLMULQDQ with AVX2)
  kArmCrc,      // ARMv8 CRC32 instructions, eight bytes at a time
  kArmPmull,    // 128-bit folding with PMULL, then the CRC32 instructions
};

// The checksum by the fastest path this processor runs, chosen once on first use.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);

// The path Crc32 uses on this processor, and a short lower-case name for it ("portable",
// "clmul", "vpclmul", "vpclmul256", "arm-crc", "arm-pmull").
Crc32Path SelectedCrc32Path();
const char* Crc32PathName(Crc32Path path);
// True when this processor (and the operating system) can run the path.
bool Crc32PathSupported(Crc32Path path);

// The individual paths, for tests and measurements. A path this processor cannot run is
// replaced by the portable one rather than faulting.
uint32_t Crc32With(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32Portable(uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32Clmul(uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32Vpclmul(uint32_t crc, const uint8_t* data, size_t length);
uint32_t Crc32Vpclmul256(uint32_t crc, const uint8_t* data, size_t length);

// The textbook loop, one table lookup per byte: the reference the others are measured against.
uint32_t Crc32ByteTable(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace vorn
