// The synthetic image maker: images hit the catalogue columns they are steered onto, keep their
// header, and convert between the three stored orders.
#include "support/synth_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ident/catalogue.h"

namespace vorn::testing {
namespace {

// Returns byte i as an unsigned value, so bytes of 0x80 and above compare the same whether char is
// signed or not.
uint8_t At(const std::string& s, size_t i) { return static_cast<uint8_t>(s[i]); }

// zlib directly over the first `length` bytes, as the control for Crc32Of.
uint32_t ZlibCrc(const std::string& s, size_t length) {
  // Starting value 0 begins a fresh CRC-32. The test sizes, at most 8 MiB, fit zlib's uInt.
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(length)));
}

// Column c is the eight characters starting at 9 * c in the row's text, parsed as hexadecimal. So
// column 0 is characters 0-7 and column 1 is characters 9-16.
uint32_t Column(int row, int column) {
  return static_cast<uint32_t>(
      std::strtoul(std::string(Catalogue::BuiltIn().Row(row) + 9 * column, 8).c_str(), nullptr, 16));
}

// Offsets at which two equally long images differ.
std::vector<size_t> Differences(const std::string& a, const std::string& b) {
  // Only a's length is walked, so b must be at least as long as a.
  std::vector<size_t> at;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

TEST(SynthImage, CatalogueImagesHitBothColumnsAndChangeEightBytesPastTheBootCode) {
  // The first, middle and last rows, so both ends of the catalogue are reached.
  const int rows[] = {0, Catalogue::BuiltIn().RowCount() / 2, Catalogue::BuiltIn().RowCount() - 1};
  // 64 KiB; 1 MiB + 2, which is even but not a multiple of 4; 196609, which is odd, so its last
  // byte lies outside the checksummed part; and 8 MiB.
  const uint32_t sizes[] = {64 << 10, (1 << 20) + 2, 196609, 8 << 20};
  for (int row : rows) {
    for (uint32_t size : sizes) {
      SCOPED_TRACE("row " + std::to_string(row) + ", size " + std::to_string(size));
      ImageSpec layout;
      layout.size = size;
      // Each case gets its own filler; row 0 with size 65536 gives seed 65536.
      layout.seed = static_cast<uint32_t>(row) * 7 + size;
      const std::string plain = MakeImage(layout);
      const std::string image = MakeCatalogueImage(row, layout);
      ASSERT_EQ(image.size(), size);
      // For 196609 this is 196608, the span both checksums cover.
      const size_t even = size & ~1u;
      EXPECT_EQ(ZlibCrc(image, even), Column(row, 0));
      // Two routes to the byte-swapped column: converting the image and checksumming it, and the
      // pair-swapped checksum of the big-endian image itself.
      EXPECT_EQ(Crc32Of(ToOrder(image, ByteOrder::kByteSwapped)), Column(row, 1));
      EXPECT_EQ(Crc32OfPairSwapped(image), Column(row, 1));

      std::vector<size_t> changed = Differences(plain, image);
      ASSERT_FALSE(changed.empty());
      EXPECT_LE(changed.size(), 8u);
      // The changes lie past the header and boot code (0..4095), within a span of under 10 bytes,
      // and inside the even part.
      EXPECT_GE(changed.front(), 4096u);
      EXPECT_LT(changed.back() - changed.front(), 10u);
      EXPECT_LT(changed.back(), even);
    }
  }
}

TEST(SynthImage, HitCrcsReachesAnyPairOfTargets) {
  struct Case {
    uint32_t size;
    uint32_t crcBigEndian;
    uint32_t crcByteSwapped;
  };
  const Case cases[] = {
      {10, 0x00000000, 0xffffffff},    // the steered bytes fill the image
      {11, 0x12345678, 0x12345678},    // odd: the last byte takes no part
      {74, 0xdeadbeef, 0x00000001},    // just room to stay out of the header
      {4106, 0x80371240, 0x37804012},  // just room to stay out of the boot code
      {100001, 0xffffffff, 0x00000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    ImageSpec layout;
    layout.size = c.size;
    const std::string plain = MakeImage(layout);
    const std::string image = HitCrcs(plain, c.crcBigEndian, c.crcByteSwapped);
    EXPECT_EQ(ZlibCrc(image, c.size & ~1u), c.crcBigEndian);
    EXPECT_EQ(Crc32OfPairSwapped(image), c.crcByteSwapped);
    std::vector<size_t> changed = Differences(plain, image);
    ASSERT_FALSE(changed.empty());
    // The floor HitCrcs promises: 4096 from 4106 even bytes, 64 from 74, otherwise none. Size 11
    // gives 0, size 74 gives 64, and size 100001 gives 4096.
    EXPECT_GE(changed.front(), c.size >= 4106 ? 4096u : c.size >= 74 ? 64u : 0u);
    EXPECT_LT(changed.back() - changed.front(), 10u);
    // An odd last byte lies outside both checksums, so it must be left as it was.
    if (c.size % 2 == 1) {
      EXPECT_EQ(image.back(), plain.back());
    }
  }
  // Already on target: nothing moves.
  const std::string plain = MakeImage({});
  // The targets are the image's own checksums, so HitCrcs must return it byte for byte.
  EXPECT_EQ(HitCrcs(plain, Crc32Of(plain), Crc32OfPairSwapped(plain)), plain);
}

TEST(SynthImage, HeaderFieldsAndFillerFollowTheSpec) {
  ImageSpec layout;
  layout.size = 64 << 10;
  layout.name = "A NAME LONGER THAN TWENTY";
  layout.id[0] = 'N';
  layout.id[1] = 'Z';
  layout.country = 'P';
  layout.version = 3;
  // At 64 KiB the steered bytes fall past 4095, so the header checked below is left intact.
  const std::string image = MakeCatalogueImage(5, layout);
  EXPECT_EQ(image.substr(0, 4), std::string("\x80\x37\x12\x40", 4));
  EXPECT_EQ(image.substr(32, 20), "A NAME LONGER THAN T");
  // ID, then country, then version 3 as a raw byte at 63.
  EXPECT_EQ(image.substr(60, 4), std::string("NZP\x03", 4));

  layout.name = "SHORT";
  const std::string first = MakeImage(layout);
  EXPECT_EQ(first.substr(32, 20), "SHORT               ");
  EXPECT_EQ(MakeImage(layout), first);  // deterministic
  layout.seed = 2;
  const std::string second = MakeImage(layout);
  // Header bytes 24..63 do not depend on the seed; everything from 64 on does.
  EXPECT_EQ(second.substr(24, 40), first.substr(24, 40));
  EXPECT_NE(second.substr(64), first.substr(64));

  layout.size = 6;  // a header cut short keeps what fits
  // With 6 bytes the first header word fits whole, followed by two zero bytes.
  EXPECT_EQ(MakeImage(layout), std::string("\x80\x37\x12\x40\x00\x00", 6));
}

TEST(SynthImage, ByteOrdersRoundTripAndKeepTrailingBytes) {
  // Sizes 64 to 67 leave 0 to 3 bytes past the last whole word.
  for (uint32_t size : {64u, 65u, 66u, 67u}) {
    SCOPED_TRACE("size " + std::to_string(size));
    ImageSpec layout;
    layout.size = size;
    const std::string be = MakeImage(layout);
    const std::string bs = ToOrder(be, ByteOrder::kByteSwapped);
    const std::string ws = ToOrder(be, ByteOrder::kWordSwapped);
    EXPECT_EQ(ToOrder(be, ByteOrder::kBigEndian), be);
    EXPECT_EQ(bs.substr(0, 4), std::string("\x37\x80\x40\x12", 4));
    EXPECT_EQ(ws.substr(0, 4), std::string("\x40\x12\x37\x80", 4));
    // Each swap is its own inverse, so applying it twice gives back the big-endian image.
    EXPECT_EQ(ToOrder(bs, ByteOrder::kByteSwapped), be);
    EXPECT_EQ(ToOrder(ws, ByteOrder::kWordSwapped), be);
    for (size_t i = 0; i + 4 <= size; i += 4) {
      ASSERT_EQ(At(ws, i), At(be, i + 3));
      ASSERT_EQ(At(ws, i + 1), At(be, i + 2));
    }
    // Bytes past the last whole word (word-swapped) or pair (byte-swapped) stay put.
    EXPECT_EQ(ws.substr(size & ~3u), be.substr(size & ~3u));
    EXPECT_EQ(bs.substr(size & ~1u), be.substr(size & ~1u));

    // Exchanging the halves of each whole word, as the program does, gives byte-swapped order.
    std::string halves = ws;
    for (size_t i = 0; i + 4 <= size; i += 4) {
      std::swap(halves[i], halves[i + 2]);
      std::swap(halves[i + 1], halves[i + 3]);
    }
    // Only whole words are compared, because the trailing bytes of a word-swapped image stay in
    // big-endian order.
    EXPECT_EQ(halves.substr(0, size & ~3u), bs.substr(0, size & ~3u));
  }
}

TEST(SynthImage, ChecksumsIgnoreAnOddLastByte) {
  ImageSpec layout;
  // 65537 is odd, so both checksums cover the first 65536 bytes.
  layout.size = 65537;
  std::string image = MakeImage(layout);
  const uint32_t big = Crc32Of(image);
  const uint32_t swapped = Crc32OfPairSwapped(image);
  EXPECT_EQ(big, ZlibCrc(image, 65536));
  EXPECT_EQ(swapped, ZlibCrc(ToOrder(image, ByteOrder::kByteSwapped), 65536));
  // This changes only the byte the checksums skip, so both values must stay the same.
  image.back() ^= 0x5a;
  EXPECT_EQ(Crc32Of(image), big);
  EXPECT_EQ(Crc32OfPairSwapped(image), swapped);
}

}  // namespace
}  // namespace vorn::testing
