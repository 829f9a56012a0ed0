// Test support: synthetic cartridge images with a proper header, in any of the three stored byte
// orders, whose two CRC-32 values can be steered onto a chosen catalogue row.
//
// Every checksum here is zlib's crc32 over the even part of the image (its first length & ~1
// bytes), so the program's own CRC code is checked against an independent implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::testing {

enum class ByteOrder { kBigEndian, kByteSwapped, kWordSwapped };

struct ImageSpec {
  uint32_t size = 1 << 20;
  std::string name = "SYNTHETIC";  // cut or padded with spaces to the 20 header bytes
  char id[2] = {'S', 'Y'};
  char country = 'E';
  uint8_t version = 0;
  uint32_t seed = 1;  // drives the filler; different seeds give different images
  // Filler past the header (boot code included) all zeros: an image that packs to a few hundred
  // bytes.
  bool zeroFiller = false;
};

// A big-endian image of layout.size bytes: header word 80 37 12 40, clock rate, entry point and
// release words, the two header checksum words at 16 and 20 (filler, as the program only prints
// them), the name at 32, media byte 'N' at 59, ID at 60-61, country at 62, version at 63, then
// boot code from 64 and the rest of the image from a deterministic generator seeded by
// layout.seed. A size below 64 holds as much of that header as fits.
std::string MakeImage(const ImageSpec& layout);

// Rewrites eight bytes of bigEndianImage, two runs of four a few bytes apart, so that
// Crc32Of(result) == crcBigEndian and Crc32OfPairSwapped(result) == crcByteSwapped. The bytes
// lie near the end of the even part, and outside the header and boot code
// (0..4095) whenever the image has at least 4106 even bytes, outside the header (0..63) with at
// least 74. An image with fewer than 10 even bytes comes back unchanged. The cost is two CRC
// passes over the image; pass it with std::move to spare a copy of a large image as well.
std::string HitCrcs(std::string bigEndianImage, uint32_t crcBigEndian, uint32_t crcByteSwapped);

// MakeImage(layout) steered onto the two CRC columns of catalogue row `row`. A row outside the
// catalogue gives MakeImage(layout) unchanged.
std::string MakeCatalogueImage(int row, const ImageSpec& layout = {});

// The big-endian image stored in another order. Byte-swapped exchanges the two bytes of every
// 16-bit pair (an odd last byte stays); word-swapped reverses the four bytes of every whole
// 32-bit word (the last 1 to 3 bytes stay as they are), so its first bytes read 40 12 37 80.
//
// The program turns a word-swapped image into byte-swapped order (not big-endian) by exchanging
// the 16-bit halves of each whole word: b3 b2 b1 b0 becomes b1 b0 b3 b2. When the length is not
// a multiple of 4, the trailing bytes it leaves alone are still in big-endian order, so such an
// image's checksum differs from the byte-swapped column whenever a whole pair is left over.
std::string ToOrder(const std::string& bigEndian, ByteOrder order);

// CRC-32 (zlib) of the first size & ~1 bytes as stored, and of those bytes with every 16-bit
// pair exchanged.
uint32_t Crc32Of(const std::string& image);
uint32_t Crc32OfPairSwapped(const std::string& image);

// The first catalogue row whose display name is name, or -1.
int CatalogueRowNamed(const std::string& name);

// bytes packed as a gzip file (zlib's own writer).
std::string Gzip(const std::string& bytes);

// bytes with one bit of the byte at `at` changed, as a damaged copy would hold them.
std::string Flipped(std::string bytes, size_t at);

}  // namespace vorn::testing
