// Header tests and checksums of the three byte orders.
#include "ident/identify.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ident/crc32.h"

namespace vorn {
namespace {

using Bytes = std::vector<uint8_t>;

// Fills every byte from a generator seeded with seed, so each length gets a repeatable image, then
// writes the big-endian header 80 37 12 40 over the first four bytes so the image passes the
// header test in its stored order.
Bytes RandomImage(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes image(length);
  for (uint8_t& b : image)
    b = static_cast<uint8_t>(random());
  const uint8_t header[4] = {0x80, 0x37, 0x12, 0x40};
  std::copy(header, header + 4, image.begin());
  return image;
}

// Independent conversions, written the slow and obvious way.
Bytes PairSwapped(Bytes image) {
  // The loop stops before a lone last byte, so an odd image keeps its final byte where it was: at
  // 65537 bytes, byte 65536 stays put.
  for (size_t i = 0; i + 1 < image.size(); i += 2)
    std::swap(image[i], image[i + 1]);
  return image;
}
Bytes WordSwapped(Bytes image) {
  // Reverses each whole word only; up to three bytes after the last whole word are left as they
  // are.
  for (size_t i = 0; i + 3 < image.size(); i += 4) {
    std::swap(image[i], image[i + 3]);
    std::swap(image[i + 1], image[i + 2]);
  }
  return image;
}
uint32_t Reference(const Bytes& image) {
  // Masks off the low bit of the length, so 65537 bytes are checksummed as 65536, as ChecksumImage
  // does.
  return Crc32ByteTable(0, image.data(), image.size() & ~size_t{1});
}

// The 41 header passes only in big-endian or byte-swapped order and only at 262144 or 1310720
// bytes; a length such as 12345, below kMinImageSize, still passes because the header test does
// not look at size.
TEST(IsN64Header, AcceptsTheThreeOrdersAndThe41HeaderAtTwoLengths) {
  struct Case {
    uint8_t word[4];
    uint32_t length;
    bool expected;
  } cases[] = {
      {{0x80, 0x37, 0x12, 0x40}, 12345, true},    {{0x37, 0x80, 0x40, 0x12}, 8 << 20, true},
      {{0x40, 0x12, 0x37, 0x80}, 65536, true},    {{0x80, 0x37, 0x12, 0x41}, 262144, true},
      {{0x80, 0x37, 0x12, 0x41}, 1310720, true},  {{0x37, 0x80, 0x41, 0x12}, 1310720, true},
      {{0x80, 0x37, 0x12, 0x41}, 4194304, false}, {{0x37, 0x80, 0x41, 0x12}, 262145, false},
      {{0x41, 0x12, 0x37, 0x80}, 262144, false},  // never, at any length
      {{0x80, 0x37, 0x12, 0x42}, 262144, false},  {{0x00, 0x00, 0x00, 0x00}, 1 << 20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsN64Header(c.word, c.length), c.expected)
        << std::hex << int(c.word[3]) << " at " << std::dec << c.length;
  }
}

TEST(ChecksumImage, GivesTheCatalogueColumnsForEveryStoredOrder) {
  // 65536 is whole words, 65538 even with a two-byte tail, 65537 odd, and 1 << 20 a larger
  // whole-word image.
  for (size_t length : {size_t{65536}, size_t{65538}, size_t{65537}, size_t{1 << 20}}) {
    const Bytes big = RandomImage(length, static_cast<uint32_t>(length));
    const uint32_t bigCrc = Reference(big);
    const uint32_t swappedCrc = Reference(PairSwapped(big));
    // An odd length makes even a non-scan run checksum both orders, so its first column is the
    // big-endian CRC whatever the stored order.
    const bool odd = length % 2 != 0;
    struct Stored {
      const char* order;
      Bytes bytes;
      uint32_t firstOutsideScan;
    } stored[] = {
        {"big-endian", big, bigCrc},
        {"byte-swapped", PairSwapped(big), odd ? bigCrc : swappedCrc},
        {"word-swapped", WordSwapped(big), odd ? bigCrc : swappedCrc},
    };
    for (Stored& s : stored) {
      if (length % 4 != 0 && std::string(s.order) == "word-swapped") {
        // The bytes after the last whole word are not converted, so only whole-word lengths
        // round-trip to the same image.
        continue;
      }
      Bytes outside = s.bytes;
      ImageChecksums sums = ChecksumImage(outside.data(), static_cast<uint32_t>(length), false);
      EXPECT_EQ(sums.firstCrc, s.firstOutsideScan) << s.order << " " << length;
      // For an even length outside scan runs only one order is checksummed, so secondCrc stays 0.
      EXPECT_EQ(sums.secondCrc, odd ? swappedCrc : 0u) << s.order << " " << length;
      EXPECT_EQ(outside, s.bytes) << s.order << ": outside scan runs no byte is rewritten";

      Bytes scan = s.bytes;
      sums = ChecksumImage(scan.data(), static_cast<uint32_t>(length), true);
      EXPECT_EQ(sums.firstCrc, bigCrc) << s.order << " " << length;
      EXPECT_EQ(sums.secondCrc, swappedCrc) << s.order << " " << length;
      EXPECT_EQ(scan, big) << s.order << ": scan runs leave the image big-endian";
    }
  }
}

TEST(ChecksumImage, EvenImagesOutsideScanRunsAreNotRewritten) {
  const Bytes big = RandomImage(1 << 16, 7);
  Bytes swapped = PairSwapped(big);
  const Bytes before = swapped;
  ChecksumImage(swapped.data(), static_cast<uint32_t>(swapped.size()), false);
  EXPECT_EQ(swapped, before);
}

// At 65538 bytes the tail at 65536 and 65537 lies outside any whole word; setting it to AA BB
// after the word swap shows how that tail is read.
TEST(ChecksumImage, WordSwappedTailBytesAreTakenAsPairs) {
  Bytes big = RandomImage(65538, 3);  // two bytes after the last whole word
  Bytes stored = WordSwapped(big);
  stored[65536] = 0xAA;
  stored[65537] = 0xBB;
  // Whole words convert to byte-swapped order; the tail stays, and is a pair like any other.
  Bytes byteSwapped = PairSwapped(big);
  byteSwapped[65536] = 0xAA;
  byteSwapped[65537] = 0xBB;
  // Pair-swapping the byte-swapped view turns the tail AA BB into BB AA, which is what a
  // big-endian result must end with.
  const Bytes bigEndian = PairSwapped(byteSwapped);

  Bytes image = stored;
  ImageChecksums sums = ChecksumImage(image.data(), 65538, false);
  EXPECT_EQ(sums.firstCrc, Reference(byteSwapped));
  EXPECT_EQ(image, stored);

  // Runs on the same buffer, which the first call left as stored (checked above).
  sums = ChecksumImage(image.data(), 65538, true);
  EXPECT_EQ(sums.firstCrc, Reference(bigEndian));
  EXPECT_EQ(sums.secondCrc, Reference(byteSwapped));
  EXPECT_EQ(image, bigEndian);
}

// For this non-standard header the columns come the other way round: firstCrc is the CRC of the
// stored byte-swapped bytes and secondCrc that of big-endian order, and the buffer is left as
// stored even in a scan run.
TEST(ChecksumImage, The41HeaderInByteSwappedOrderIsNotConverted) {
  Bytes big = RandomImage(262144, 9);
  big[3] = 0x41;
  Bytes stored = PairSwapped(big);  // starts 37 80 41 12
  Bytes image = stored;
  ImageChecksums sums = ChecksumImage(image.data(), 262144, true);
  EXPECT_EQ(sums.firstCrc, Reference(stored));
  EXPECT_EQ(sums.secondCrc, Reference(big));
  EXPECT_EQ(image, stored);
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(ImageChecksummer, PiecesGiveTheSumsAndHeaderOfTheWholeImage) {
  // 196614 bytes in 65536-byte pieces gives three full pieces and a last piece of 6 bytes: one
  // whole word and one pair.
  const size_t length = (3 << 16) + 6;  // the last piece holds half a word
  const Bytes big = RandomImage(length, 11);
  for (const Bytes& stored : {big, PairSwapped(big), WordSwapped(big)}) {
    for (bool both : {false, true}) {
      Bytes whole = stored;
      const ImageChecksums expected =
          ChecksumImage(whole.data(), static_cast<uint32_t>(length), both);
      Bytes pieces = stored;
      ImageChecksummer checksummer(both);
      for (size_t at = 0; at < length; at += 1 << 16) {
        // Only the first piece asks for its first kImageHeadBytes (4096) to be kept converted;
        // later pieces pass 0, so their bytes stay as stored.
        checksummer.Feed(pieces.data() + at, std::min<size_t>(1 << 16, length - at),
                         at == 0 ? kImageHeadBytes : 0);
      }
      EXPECT_EQ(checksummer.sums().firstCrc, expected.firstCrc) << both;
      EXPECT_EQ(checksummer.sums().secondCrc, expected.secondCrc) << both;
      // The head ends as the whole image would; the rest of the pieces is as it was stored.
      EXPECT_TRUE(std::equal(pieces.begin(), pieces.begin() + kImageHeadBytes, whole.begin()))
          << both;
      EXPECT_TRUE(std::equal(pieces.begin() + kImageHeadBytes, pieces.end(),
                             stored.begin() + kImageHeadBytes))
          << both;
    }
  }
}

}  // namespace
}  // namespace vorn
