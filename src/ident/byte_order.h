// Byte-order conversions between the three stored orders of a cartridge image, and the checksum
// of the byte-swapped order taken without rewriting the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ident/crc32.h"

namespace vorn {

// Exchanges the two bytes of each of the first `pairs` 16-bit pairs: 80 37 12 40 <-> 37 80 40 12.
void SwapBytePairs(uint8_t* data, size_t pairs);

// Exchanges the two 16-bit halves of each of the first `words` 32-bit words: bytes b0 b1 b2 b3
// become b2 b3 b0 b1, turning a word-swapped image (40 12 37 80) into a byte-swapped one.
void SwapHalfWords(uint8_t* data, size_t words);

// Writes the pair-swapped form of src to dst (which must not overlap it): `pairs` pairs.
void CopySwappingBytePairs(uint8_t* dst, const uint8_t* src, size_t pairs);
// Writes the half-swapped form of src to dst (the same memory or none of it): `words` words.
void CopySwappingHalfWords(uint8_t* dst, const uint8_t* src, size_t words);

// The CRC-32 (same contract as Crc32) of data as it would read after SwapBytePairs(data,
// length / 2); data itself is only read. An odd last byte has no partner and counts as it is.
uint32_t Crc32OfByteSwapped(uint32_t crc, const uint8_t* data, size_t length);
// The same by a chosen path (an unsupported one falls back to the portable path).
uint32_t Crc32OfByteSwapped(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length);

// The CRC-32 of data as it would read after SwapHalfWords(data, length / 4): a word-swapped
// image taken in byte-swapped order. One to three bytes after the last whole word count as they
// are. data is only read.
uint32_t Crc32OfHalfWordSwapped(uint32_t crc, const uint8_t* data, size_t length);
// The CRC-32 of data with the four bytes of every whole 32-bit word reversed: a word-swapped
// image taken in big-endian order. Bytes after the last whole word count as they are.
uint32_t Crc32OfWordReversed(uint32_t crc, const uint8_t* data, size_t length);
// The same two by a chosen path.
uint32_t Crc32OfHalfWordSwapped(Crc32Path path, uint32_t crc, const uint8_t* data,
                                size_t length);
uint32_t Crc32OfWordReversed(Crc32Path path, uint32_t crc, const uint8_t* data, size_t length);

}  // namespace vorn
