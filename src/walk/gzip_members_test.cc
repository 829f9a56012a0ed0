// Gzip files inflated member by member: the verdicts and the data, as gzip -dc gives them.
#include "walk/gzip_members.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_source.h"
#include "ident/identify.h"
#include "support/synth_image.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::Flipped;
using testing::Gzip;

class GzipMembersTest : public ::testing::Test {
 protected:
  GzipMembersTest() { BindZlib(t_->platform, VORN_ZLIB_NAME, &t_->zlib); }
  ~GzipMembersTest() override { ReleaseZlib(t_->platform, &t_->zlib); }

  GzipVerdict Inflate(const std::string& bytes, std::string* data = nullptr) {
    MemoryByteSource file(bytes);
    uint32_t length = 0;
    GzipVerdict verdict = InflateGzipMembers(t_.ctx(), file, &length);
    if (data != nullptr) {
      data->assign(reinterpret_cast<const char*>(t_->imageBuffer.data()), length);
    }
    return verdict;
  }

  testing::TestContext t_;
};

// Each case's verdict is what gzip -dc says of the same bytes (exit status 0 for an image; 1, or
// 2 for trailing garbage, for the rest); an image holds what gzip -dc writes.
TEST_F(GzipMembersTest, MembersAreReadOneAfterAnotherAndEveryTrailerIsChecked) {
  std::string first, second;
  for (int i = 0; i < 400; ++i)
    first += "first member, line " + std::to_string(i) + "\n";
  for (int i = 0; i < 300; ++i)
    second += std::to_string(i * 7919) + " second\n";
  const std::string a = Gzip(first), b = Gzip(second), empty = Gzip("");
  const std::string zeros(5, '\0');

  struct Case {
    const char* what;
    std::string bytes;
    GzipVerdict verdict;
    std::string data = "";  // for an image
  } cases[] = {
      {"one member", a, GzipVerdict::kImage, first},
      {"two members", a + b, GzipVerdict::kImage, first + second},
      {"an empty member between", a + empty + b, GzipVerdict::kImage, first + second},
      {"only empty members", empty + empty, GzipVerdict::kImage, ""},
      {"zeros after the last member", a + b + zeros, GzipVerdict::kImage, first + second},
      {"a data byte flipped", Flipped(a, a.size() / 2), GzipVerdict::kDamaged},
      {"a trailer CRC byte flipped", Flipped(a, a.size() - 7), GzipVerdict::kDamaged},
      {"an ISIZE byte flipped", Flipped(a, a.size() - 2), GzipVerdict::kDamaged},
      {"the first member's CRC flipped", Flipped(a, a.size() - 8) + b, GzipVerdict::kDamaged},
      {"the first member's ISIZE flipped", Flipped(a, a.size() - 4) + b, GzipVerdict::kDamaged},
      {"the second member cut", a + b.substr(0, b.size() - 1), GzipVerdict::kDamaged},
      {"a lone magic byte after", a + "\x1f", GzipVerdict::kDamaged},
      {"the magic alone after", a + "\x1f\x8b", GzipVerdict::kDamaged},
      {"another method after", a + std::string("\x1f\x8b\x09\0\0\0\0\0\0\x03", 10) + b,
       GzipVerdict::kDamaged},
      {"garbage after", a + "x", GzipVerdict::kDamaged},
      {"zeros, then a member", a + zeros + b, GzipVerdict::kDamaged},
      {"not gzip at all", "\x1f\x01 not gzip", GzipVerdict::kDamaged},
      {"nothing", "", GzipVerdict::kDamaged},
  };
  for (const Case& c : cases) {
    // A buffer smaller than any of the images, so that it grows on the way.
    t_->imageBuffer.Release();
    ASSERT_TRUE(EnsureCapacity(t_.ctx(), 16));
    std::string data;
    EXPECT_EQ(Inflate(c.bytes, &data), c.verdict) << c.what;
    if (c.verdict == GzipVerdict::kImage) EXPECT_EQ(data, c.data) << c.what;
  }
  EXPECT_EQ(t_.out() + t_.err(), "");
}

// A file cut at every length is damaged, except where it ends with a whole member.
TEST_F(GzipMembersTest, EveryCutIsDamagedButAtTheEndOfAMember) {
  const std::string a = Gzip("the first of two members"), b = Gzip("the second");
  const std::string whole = a + b;
  for (size_t length = 0; length < whole.size(); ++length) {
    const GzipVerdict expected = length == a.size() ? GzipVerdict::kImage : GzipVerdict::kDamaged;
    EXPECT_EQ(Inflate(whole.substr(0, length)), expected) << length;
  }
}

// The members together may hold the largest image and no byte more; the file is not read on
// past that.
TEST_F(GzipMembersTest, TheBufferGrowsUpToTheLargestImage) {
  const std::string half = Gzip(std::string(kMaxImageSize / 2, '\0'));
  ASSERT_TRUE(EnsureCapacity(t_.ctx(), 16));
  std::string data;
  EXPECT_EQ(Inflate(half + half, &data), GzipVerdict::kImage);
  EXPECT_EQ(data.size(), kMaxImageSize);
  EXPECT_EQ(Inflate(half + half + Gzip("x")), GzipVerdict::kTooLarge);
  EXPECT_EQ(Inflate(half + half + Gzip(std::string(1000, 'x')) + "garbage"),
            GzipVerdict::kTooLarge);
}

TEST_F(GzipMembersTest, SeveralMembersAreSuspectedWhereverAHeaderCouldStart) {
  testing::ImageSpec layout;
  layout.size = 1 << 20;
  const std::string image = testing::MakeImage(layout);
  auto suspected = [](const std::string& bytes) {
    MemoryByteSource file(bytes);
    return MayHoldSeveralMembers(file);
  };
  EXPECT_FALSE(suspected(Gzip(image)));
  EXPECT_TRUE(suspected(Gzip("a") + Gzip(image)));
  EXPECT_TRUE(suspected(Gzip(image) + Gzip("")));

  // A header laid into zeros, at the edges of the pieces the file is read in and of the file.
  const std::string header("\x1f\x8b\x08\x00", 4);
  const size_t size = 2 * kGzipReadPiece + 10;
  for (size_t at : {size_t{1}, kGzipReadPiece - 5, kGzipReadPiece - 4, kGzipReadPiece - 3,
                    kGzipReadPiece - 2, kGzipReadPiece - 1, kGzipReadPiece, kGzipReadPiece + 1,
                    2 * kGzipReadPiece - 5, 2 * kGzipReadPiece - 3, size - 4}) {
    std::string bytes(size, '\0');
    bytes.replace(at, 4, header);
    EXPECT_TRUE(suspected(bytes)) << at;
  }
  std::string bytes(size, '\0');
  bytes.replace(0, 4, header);                                 // the file's own header
  bytes.replace(1000, 4, std::string("\x1f\x8b\x08\x20", 4));  // a reserved flag bit
  bytes.replace(2000, 4, std::string("\x1f\x8b\x07\x00", 4));  // not deflate
  bytes.replace(size - 3, 3, header.substr(0, 3));             // no room for the flags
  EXPECT_FALSE(suspected(bytes));
}

}  // namespace
}  // namespace vorn
