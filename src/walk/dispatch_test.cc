// The dispatcher's routes, recognition's size and header replies, and the walk's guarantees,
// on real files in a fresh folder.
#include "walk/dispatch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/byte_loads.h"
#include "ident/catalogue.h"
#include "ident/identify.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "walk/walk.h"

namespace vorn {
namespace {

using testing::Flipped;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() : cd_(dir_.path()) {
    t_->startDirectory = dir_.windowsPath();
    t_->programDirectory = dir_.windowsPath() + "\\";
    BuildCatalogueTally(Catalogue::BuiltIn(), &t_->tally);
    BindZlib(t_->platform, VORN_ZLIB_NAME, &t_->zlib);
    EXPECT_TRUE(EnsureCapacity(t_.ctx(), kInitialImageCapacity));
  }
  ~DispatchTest() override { ReleaseZlib(t_->platform, &t_->zlib); }

  void Scan() {
    t_->options.scanMode = 1;
    t_->options.quietMode = 1;
  }
  std::string Listing() {
    if (t_->scanListingFile != nullptr) std::fflush(t_->scanListingFile);
    return dir_.ReadText("N64Scan.txt");
  }

  TempDir dir_;
  ScopedCurrentDir cd_;
  TestContext t_;
};

TEST_F(DispatchTest, SizeLimitsOfRecognition) {
  struct Case {
    uint32_t length;
    bool accepted;
  } cases[] = {{65535, false}, {65536, true}, {68158464, true}, {68158465, false}};
  for (const Case& c : cases) {
    ASSERT_TRUE(EnsureCapacity(t_.ctx(), c.length));
    std::fill_n(t_->imageBuffer.data(), 4, 0);  // not a header: accepted sizes say so
    IdentifyImage(t_.ctx(), "x.z64", c.length);
  }
  EXPECT_EQ(t_.out(),
            "Unrecognized image size in x.z64\n"
            "NOT in Nintendo 64 Format --> x.z64\n"
            "NOT in Nintendo 64 Format --> x.z64\n"
            "Unrecognized image size in x.z64\n");
}

TEST_F(DispatchTest, APresetChecksumStandsForTheImage) {
  Scan();
  std::fill_n(t_->imageBuffer.data(), 65536, 0);  // no image in the buffer at all
  t_->currentImage.presetCrc = 0x75a21679;
  IdentifyImage(t_.ctx(), "x.zip", 65536);
  EXPECT_EQ(t_.out(), "");
  EXPECT_EQ(Listing(), "\"75a21679 00000000 x\",\n");
}

TEST_F(DispatchTest, FilesThatCannotBeReadAreReportedAndPassedOver) {
  Dispatch(t_.ctx(), "vanished.z64", 1 << 20);  // listed by the walk, gone since
  Dispatch(t_.ctx(), "vanished.txt", 1 << 20);
  dir_.Write("empty.v64", "");
  Dispatch(t_.ctx(), "empty.v64", 0);
  EXPECT_EQ(t_.err(), "Cannot open vanished.z64\n");
  EXPECT_EQ(t_.out(), "Unrecognized image size in empty.v64\n");
}

// The gzip route's replies. A file of several members is one image, as gzip -dc reads it. A
// member that fails its trailer, or bytes after the last member that are neither zeros nor a
// member, are reported and nothing of the file is listed; members holding more than any image
// get the size reply.
TEST_F(DispatchTest, GzipFilesByTheirTrailer) {
  Scan();
  testing::ImageSpec layout;
  layout.size = 65536;
  const std::string image = testing::MakeCatalogueImage(6, layout);
  gzFile gz = gzopen(dir_.Native("GAME.V64.GZ").c_str(), "wb");
  gzwrite(gz, image.data(), static_cast<unsigned>(image.size()));
  gzclose(gz);
  const std::string packed = dir_.Read("GAME.V64.GZ");
  const std::string head = testing::Gzip(image.substr(0, 1000));
  const std::string both = head + testing::Gzip(image.substr(1000));
  const std::string half = testing::Gzip(std::string(kMaxImageSize / 2, '\0'));

  struct Case {
    const char* name;
    std::string bytes;
    const char* out;
  } cases[] = {
      {"GAME.V64.GZ", packed, ""},
      {"short.gz", packed.substr(0, 7), ""},  // no trailer: passed over
      {"huge.gz", packed.substr(0, packed.size() - 4) + std::string("\x01\x00\x10\x04", 4), ""},
      {"broken.gz",
       packed.substr(0, 12) + std::string(64, '\x55') + packed.substr(packed.size() - 8),
       "Error reading broken.gz ... skipping\n"},
      {"plain.gz", image, ""},  // not gzip, and ".gz" is no image extension
      {"two.z64.gz", both, ""},
      {"padded.z64.gz", both + std::string(6, '\0'), ""},
      {"data.z64.gz", Flipped(both, head.size() + 100), "Error reading data.z64.gz ... skipping\n"},
      {"crc.z64.gz", Flipped(both, head.size() - 8), "Error reading crc.z64.gz ... skipping\n"},
      {"isize.z64.gz", Flipped(both, head.size() - 4), "Error reading isize.z64.gz ... skipping\n"},
      {"lastisize.z64.gz", Flipped(both, both.size() - 3),
       "Error reading lastisize.z64.gz ... skipping\n"},
      {"tail.z64.gz", both + std::string("\0\0x\0\0\0\0\0\0\0", 10),
       "Error reading tail.z64.gz ... skipping\n"},
      {"large.z64.gz", half + half + testing::Gzip("x"),
       "Unrecognized image size in large.z64.gz\n"},
  };
  for (const Case& c : cases) {
    dir_.Write(c.name, c.bytes);
    std::string before = t_.out();
    Dispatch(t_.ctx(), c.name, static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(t_.out().substr(before.size()), c.out) << c.name;
  }
  EXPECT_EQ(t_->currentImage.containerExtension, ".gz");  // the last gzip route taken
  const std::string listed =
      "\"75a21679 b0256101 GAME.V64\",\n\"75a21679 b0256101 two.z64\",\n"
      "\"75a21679 b0256101 padded.z64\",\n";
  EXPECT_EQ(Listing(), listed);
  EXPECT_EQ(t_.err(), "");

  // A name the extension list takes whole is read as a plain file when it is not gzip.
  t_->groups.romExtensionList = ".gz";
  Dispatch(t_.ctx(), "plain.gz", static_cast<uint32_t>(image.size()));
  EXPECT_EQ(Listing(), listed + "\"75a21679 b0256101 plain\",\n");
}

// Every prefix of a good gzip file, in a scan run and in a list run: only the whole file is
// read. A prefix too short for a trailer, or whose last four bytes claim more than a gzip image
// holds, is passed over as such; every other prefix is reported. The image is mostly zeros, so
// that its stream is short enough to cut at every length.
TEST_F(DispatchTest, GzipFilesCutShortAreReported) {
  testing::ImageSpec layout;
  layout.size = 65536;
  layout.zeroFiller = true;
  const std::string packed = testing::Gzip(testing::MakeCatalogueImage(6, layout));
  ASSERT_LT(packed.size(), 1024u);
  t_->options.quietMode = 1;
  for (int scan = 0; scan < 2; ++scan) {
    t_->options.scanMode = scan;
    t_->options.listMode = t_->options.renameMode = 1 - scan;
    for (size_t length = 0; length <= packed.size(); ++length) {
      const std::string cut = packed.substr(0, length);
      dir_.Write("cut.z64.gz", cut);
      const size_t before = t_.out().size();
      t_->tally[6].sessionCount = 0;
      Dispatch(t_.ctx(), "cut.z64.gz", static_cast<uint32_t>(length));
      const bool passedOver = length < 8 || LoadLe32(reinterpret_cast<const uint8_t*>(cut.data()) +
                                                     length - 4) > kMaxGzipImageSize;
      const bool whole = length == packed.size();
      EXPECT_EQ(t_.out().substr(before),
                whole || passedOver ? "" : "Error reading cut.z64.gz ... skipping\n")
          << length;
      if (!scan) EXPECT_EQ(t_->tally[6].sessionCount, whole ? 1 : 0) << length;
    }
  }
  EXPECT_EQ(Listing(), "\"75a21679 b0256101 cut.z64\",\n");
  EXPECT_EQ(t_.err(), "");
}

// A list run takes a trailer CRC that the catalogue knows for the image, unread, only where no
// second member can start: the last member's trailer covers that member alone.
TEST_F(DispatchTest, AListRunTakesAKnownTrailerCrcOnlyForASingleMember) {
  t_->options.listMode = t_->options.renameMode = 1;
  testing::ImageSpec layout;
  layout.size = 65536;
  const std::string image = testing::MakeCatalogueImage(6, layout);
  const std::string packed = testing::Gzip(image);
  struct Case {
    const char* name;
    std::string bytes;
    int counted;
  } cases[] = {
      {"one.z64.gz", packed, 1},
      {"unread.z64.gz", Flipped(packed, packed.size() / 2), 1},  // damage the shortcut never sees
      {"after.z64.gz", testing::Gzip("a member before") + packed, 0},
      {"twice.z64.gz", packed + packed, 0},
  };
  for (const Case& c : cases) {
    dir_.Write(c.name, c.bytes);
    t_->tally[6].sessionCount = 0;
    Dispatch(t_.ctx(), c.name, static_cast<uint32_t>(c.bytes.size()));
    EXPECT_EQ(t_->tally[6].sessionCount, c.counted) << c.name;
  }
  EXPECT_EQ(t_.out(), "NOT in Nintendo 64 Format --> after.z64.gz\n");
  EXPECT_EQ(t_.err(), "");
}

TEST_F(DispatchTest, WithoutZlibZipAndGzipArePassedOver) {
  ReleaseZlib(t_->platform, &t_->zlib);
  Scan();
  testing::ImageSpec layout;
  layout.size = 65536;
  dir_.Write("a.z64.zip", testing::MakeImage(layout));
  dir_.Write("b.z64.gz", testing::MakeImage(layout));
  t_->groups.romExtensionList = ".";  // even when the extension list takes every name
  Dispatch(t_.ctx(), "a.z64.zip", 65536);
  Dispatch(t_.ctx(), "b.z64.gz", 65536);
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(t_.out() + t_.err(), "");
}

TEST_F(DispatchTest, TheWalkRestoresTheDirectoryAndTheSecondPassTakesOnlyParkedFiles) {
  Scan();
  t_->options.scanDirs = 1;
  testing::ImageSpec layout;
  layout.size = 65536;
  const std::string image = testing::MakeImage(layout);
  for (const char* name : {"{Vorn}Game.v64", "Game.v64", "{vorn}Game.v64", "_noscan.Vorn",
                           "a/b/c/deep.z64", "a/b/other/x"}) {
    dir_.Write(name, image);
  }
  std::string before;
  ASSERT_TRUE(t_->platform.GetCurrentDir(&before));
  t_->secondPassActive = true;
  Walk(t_.ctx(), ".");
  std::string after;
  ASSERT_TRUE(t_->platform.GetCurrentDir(&after));
  EXPECT_EQ(after, before);
  // The marker in the start folder has no effect; only "{Vorn}" (with case) names are taken,
  // at every depth.
  EXPECT_EQ(Listing().substr(18), " {Vorn}Game\",\n");
  EXPECT_EQ(t_.out(),
            "Scanning .\\a\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n"
            "Scanning .\\b\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n"
            "Scanning .\\c\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n"
            "Scanning .\\other\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n");
}

}  // namespace
}  // namespace vorn
