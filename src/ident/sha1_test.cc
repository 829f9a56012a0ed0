// SHA-1 against published digests, and the big-endian digest of images in every stored order
// against the digest of the big-endian image itself.
#include "ident/sha1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/synth_image.h"

namespace vorn::sha1_test {
namespace {

using testing::ByteOrder;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Sha1Of(const std::string& message) {
  Sha1 sha1;
  sha1.Update(Bytes(message), message.size());
  return sha1.Finish();
}

// FIPS 180 examples. One object digests them all in turn, so each Finish must leave it ready
// for a fresh message.
TEST(Sha1Test, KnownDigestsOneAfterAnother) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
  };
  Sha1 sha1;
  for (const Case& c : cases) {
    sha1.Update(Bytes(c.message), c.message.size());
    EXPECT_EQ(sha1.Finish(), c.digest) << '"' << c.message << '"';
  }
}

// A million 'a' in pieces of uneven sizes, so that pieces end inside, at and across the 64-byte
// blocks.
TEST(Sha1Test, MillionAsInUnevenPieces) {
  const std::string as(1000000, 'a');
  const size_t pieces[] = {1, 63, 64, 65, 127, 4099, 0};
  Sha1 sha1;
  for (size_t at = 0, i = 0; at < as.size(); ++i) {
    const size_t n = std::min(pieces[i % std::size(pieces)], as.size() - at);
    sha1.Update(Bytes(as) + at, n);
    at += n;
  }
  EXPECT_EQ(sha1.Finish(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Every stored order gives the big-endian image's digest. The lengths put the end of the image
// just past a whole word (1 to 3 bytes left), inside and across the pieces the swapped orders
// are converted in, and below one pair or word.
TEST(Sha1OfBigEndianTest, EveryOrderGivesTheBigEndianDigest) {
  constexpr size_t kPiece = 64 << 10;
  // clang-format off
  const size_t lengths[] = {1, 2, 3, 4, 5, 6, 7, 4099, kPiece, kPiece + 2, 2 * kPiece + 5,
                            3 * kPiece + 6, 3 * kPiece + 7, 1 << 20};
  // clang-format on
  for (size_t length : lengths) {
    testing::ImageSpec layout;
    layout.size = static_cast<uint32_t>(length);
    layout.seed = static_cast<uint32_t>(length);
    const std::string bigEndian = testing::MakeImage(layout);
    const std::string expected = Sha1Of(bigEndian);
    for (ByteOrder order :
         {ByteOrder::kBigEndian, ByteOrder::kByteSwapped, ByteOrder::kWordSwapped}) {
      const std::string stored = testing::ToOrder(bigEndian, order);
      EXPECT_EQ(Sha1OfBigEndian(Bytes(stored), stored.size()), expected)
          << "length " << length << ", order " << static_cast<int>(order);
    }
  }
}

// Anything that starts with neither 0x37 nor 0x40 is taken as stored, even when it would read
// as an image after a swap.
TEST(Sha1OfBigEndianTest, UnknownFirstByteTakenAsStored) {
  for (const std::string& stored : {std::string("\x12\x40\x80\x37\x01\x02\x03\x04", 8),
                                    std::string("\x00\x37\x40\x12", 4), std::string()}) {
    EXPECT_EQ(Sha1OfBigEndian(Bytes(stored), stored.size()), Sha1Of(stored));
  }
}

}  // namespace
}  // namespace vorn::sha1_test
