// End to end: scan runs over a folder of plain and gzip images in all three byte orders, with
// images of wrong size or header, a multipart set, marker files and a hidden folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

constexpr char kExtensions[] = ".v64.z64.n64.rom.1";

// "crc1 crc2 name (L-length)", the listing line on screen and in the log.
std::string Line(uint32_t first, uint32_t second, const std::string& name, uint32_t length) {
  char text[400];
  std::snprintf(text, sizeof text, "\"%08x %08x %s (L-%08u)\",\n", first, second, name.c_str(),
                length);
  return text;
}

std::string RowLine(int row, const std::string& name, uint32_t length) {
  std::string r = Catalogue::BuiltIn().Row(row);
  return "\"" + r.substr(0, 8) + " " + r.substr(9, 8) + " " + name + " (L-" +
         std::string(8 - std::to_string(length).size(), '0') + std::to_string(length) + ")\",\n";
}

std::string Details(const std::string& image, const char* shownName) {
  auto crc = [&](size_t at, size_t n) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(image.data() + at), static_cast<uInt>(n)));
  };
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(image[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(image[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(image[at + 2])) << 8 |
           static_cast<uint8_t>(image[at + 3]);
  };
  return std::string("Imagename: [") + shownName + "] Cnty: USA Ver: 1.0 ID: SY\n" +
         "Hdr: " + Hex(crc(0, 63)) + " Boot: " + Hex(crc(64, 4032)) + " Hdrchk: " + Hex(word(16)) +
         ":" + Hex(word(20)) + "\n";
}

class ScanEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.WriteBin("VornInfo.cfg", std::string("[N64]\nEXT=") + kExtensions + "\n");
    ImageSpec layout;
    layout.size = 1 << 20;
    known_ = MakeCatalogueImage(6, layout);  // 1080 Snowboarding (E) [!]
    box_.WriteColl("known.z64", known_);
    layout.seed = 2;
    box_.WriteColl("known_bs.v64",
                   ToOrder(MakeCatalogueImage(20, layout), ByteOrder::kByteSwapped));
    layout.seed = 3;
    box_.WriteColl("known_ws.n64",
                   ToOrder(MakeCatalogueImage(40, layout), ByteOrder::kWordSwapped));
    layout.seed = 4;
    box_.WriteColl("known_gz.z64.gz",
                   Gzip(ToOrder(MakeCatalogueImage(60, layout), ByteOrder::kByteSwapped)));
    layout.seed = 5;
    layout.size = 4 << 20;
    layout.name = "UNKNOWN GAME\x01\xC1";
    unknown_ = MakeImage(layout);
    box_.WriteColl("unknown.z64", ToOrder(unknown_, ByteOrder::kByteSwapped));

    // A set of three parts of one catalogue image: the second starts with a 512-byte header,
    // the third carries 100 bytes past its last whole kilobyte.
    layout = ImageSpec();
    layout.size = 1310720;
    layout.seed = 6;
    parts_ = MakeCatalogueImage(80, layout);
    box_.WriteColl("game.1", parts_.substr(0, 524288));
    box_.WriteColl("game.2", std::string(512, 'H') + parts_.substr(524288, 524288));
    box_.WriteColl("game.3", parts_.substr(1048576) + std::string(100, 'T'));

    box_.WriteColl("small.z64", known_.substr(0, 1000));
    box_.WriteColl("notn64.z64", std::string(65536, '\0'));
    box_.WriteColl("libdragon-ipl3_dev.z64",
                   ReadFile(std::string(VORN_TESTDATA_DIR) + "/libdragon-ipl3_dev.z64"));
    box_.WriteColl("big.rom", "");
    ASSERT_EQ(truncate(box_.root().Native("coll/big.rom").c_str(), 68158465), 0);
    std::string damaged = Gzip(known_).substr(0, 10) + std::string(200, '\x55');
    damaged += std::string("\0\0\0\0\0\0\x01\0", 8);  // trailer: CRC 0, ISIZE 65536
    box_.WriteColl("damaged.v64.gz", damaged);
    box_.WriteColl("tiny.gz", "\x1f\x8b\x08");
    box_.WriteColl("readme.txt", "not an image");

    layout = ImageSpec();
    layout.seed = 9;
    box_.WriteColl("sub/deeper/inner.v64", MakeImage(layout));
    box_.WriteColl("skipped/_noscan.Vorn", "");
    box_.WriteColl("skipped/never.z64", known_);
    box_.WriteColl(".hidden/never.z64", known_);
    // A link back up the tree, never followed. Wine shows a POSIX link as a plain folder, and
    // the junctions of Windows cannot be made here: natively only.
    if (!WindowsProgram()) {
      ASSERT_EQ(symlink("..", box_.root().Native("coll/sub/loop").c_str()), 0);
    }
  }

  std::string Head() const {
    return "Unable to open VornN64.db\n" + StatsLine() + "Scanning .\\*" + kExtensions + "\n";
  }

  ProgramSandbox box_;
  std::string known_, unknown_, parts_;
};

TEST_F(ScanEndToEnd, ScanListsEveryImageAndReportsTheRest) {
  const std::string partsLine = RowLine(80, "game", 1310720);
  const std::string unknownLine =
      Line(Crc32Of(unknown_), Crc32OfPairSwapped(unknown_), "unknown", 4 << 20);
  RunResult r = box_.Run({"scan"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, Head() +
                       "Unrecognized image size in big.rom\n"
                       "Error reading damaged.v64.gz ... skipping\n"
                       "Scanning Multipart file game.2\n" +
                       partsLine + RowLine(6, "known", 1 << 20) + RowLine(20, "known_bs", 1 << 20) +
                       RowLine(60, "known_gz.z64", 1 << 20) + RowLine(40, "known_ws", 1 << 20) +
                       "Unrecognized image size in libdragon-ipl3_dev.z64\n"
                       "NOT in Nintendo 64 Format --> notn64.z64\n"
                       "Unrecognized image size in small.z64\n" +
                       unknownLine);
  EXPECT_EQ(box_.ReadText("coll/N64Scan.txt"),
            partsLine + RowLine(6, "known", 1 << 20) + RowLine(20, "known_bs", 1 << 20) +
                RowLine(60, "known_gz.z64", 1 << 20) + RowLine(40, "known_ws", 1 << 20) +
                unknownLine + Details(unknown_, "UNKNOWN GAME_A      "));
  // The joined image is written beside its parts, and no file was changed.
  EXPECT_EQ(box_.root().Read("coll/game.smd"), parts_);
  EXPECT_EQ(box_.root().Read("coll/known.z64"), known_);

  // The log is appended to; an existing joined file is left as it is.
  box_.WriteColl("game.smd", "mine");
  r = box_.Run({"scan", "quiet"});
  EXPECT_EQ(r.out, Head() +
                       "Unrecognized image size in big.rom\n"
                       "Error reading damaged.v64.gz ... skipping\n"
                       "Unrecognized image size in libdragon-ipl3_dev.z64\n"
                       "NOT in Nintendo 64 Format --> notn64.z64\n"
                       "Unrecognized image size in small.z64\n");
  EXPECT_EQ(box_.root().Read("coll/game.smd"), "mine");
  std::string log = box_.ReadText("coll/N64Scan.txt");
  std::string r80 = Catalogue::BuiltIn().Row(80);
  EXPECT_NE(log.find("\"" + r80.substr(0, 17) + " game\",\n\"" +
                     std::string(Catalogue::BuiltIn().Row(6)).substr(0, 17) + " known\",\n"),
            std::string::npos);
  EXPECT_EQ(log.rfind("Imagename"), log.find("Imagename"));  // no details under quiet
}

TEST_F(ScanEndToEnd, ScannewListsOnlyUnknownImagesAndDescendsWithD) {
  const std::string unknownLine =
      Line(Crc32Of(unknown_), Crc32OfPairSwapped(unknown_), "unknown", 4 << 20);
  ImageSpec innerSpec;
  innerSpec.seed = 9;
  const std::string inner = MakeImage(innerSpec);
  const std::string innerLine = Line(Crc32Of(inner), Crc32OfPairSwapped(inner), "inner", 1 << 20);
  const std::string ext = kExtensions;

  RunResult r = box_.Run({"scannewd"});
  EXPECT_EQ(r.out, Head() +
                       "Unrecognized image size in big.rom\n"
                       "Error reading damaged.v64.gz ... skipping\n"
                       "Scanning Multipart file game.2\n"
                       "Unrecognized image size in libdragon-ipl3_dev.z64\n"
                       "NOT in Nintendo 64 Format --> notn64.z64\n"
                       "Scanning .\\skipped\\*" +
                       ext +
                       "\n"
                       "Skipping .\\skipped (noscan file found)\n"
                       "Unrecognized image size in small.z64\n"
                       "Scanning .\\sub\\*" +
                       ext +
                       "\n"
                       "Scanning .\\deeper\\*" +
                       ext + "\n" + innerLine + unknownLine);
  // Under 4 MiB no details are written, even for an unknown image.
  EXPECT_EQ(box_.ReadText("coll/N64Scan.txt"),
            innerLine + unknownLine + Details(unknown_, "UNKNOWN GAME_A      "));
}

TEST_F(ScanEndToEnd, DeepAddsDetailsForEveryListedImageOver4MiB) {
  box_.root().Write("coll/known.z64", "");
  ImageSpec layout;
  layout.size = 4 << 20;
  layout.name = "KNOWN AND DEEP";
  const std::string known = MakeCatalogueImage(6, layout);
  box_.WriteColl("known.z64", ToOrder(known, ByteOrder::kWordSwapped));
  RunResult r = box_.Run({"scannew", "deep"});
  std::string log = box_.ReadText("coll/N64Scan.txt");
  EXPECT_NE(log.find(RowLine(6, "known", 4 << 20) + Details(known, "KNOWN AND DEEP      ")),
            std::string::npos);
  EXPECT_NE(log.find(RowLine(20, "known_bs", 1 << 20) + RowLine(60, "known_gz.z64", 1 << 20)),
            std::string::npos);
}

TEST_F(ScanEndToEnd, OddNamesAreReadAndUnreadableFilesReported) {
  box_.WriteColl("odd name .z64", known_);
  // A backslash in a real name (POSIX only) is handed out escaped (0x01 and a slash) and leads
  // back to it.
  if (!WindowsProgram()) box_.WriteColl("back\\slash.z64", known_);
  RunResult r = box_.Run({"scan"});
  EXPECT_NE(r.out.find(RowLine(6, "odd name ", 1 << 20)), std::string::npos);
  EXPECT_EQ(r.err, kBanner);
  if (!WindowsProgram()) {
    EXPECT_NE(r.out.find(RowLine(6, "back\x01/slash", 1 << 20)), std::string::npos);
    EXPECT_EQ(box_.root().Read("coll/back\\slash.z64"), known_);
  }

  if (WindowsProgram()) GTEST_SKIP() << "cannot run the Windows program as another user";

  // A file the user may not read, run as another user where the tests run as root.
  RunSetup setup;
  if (geteuid() == 0) {
    setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(box_.root().path().c_str(), 0755);
    chmod(box_.root().Native("coll").c_str(), 0777);
  }
  chmod(box_.root().Native("coll/known.z64").c_str(), 0);
  r = box_.Wait(box_.Start({"scan"}, "", setup));
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_NE(r.err.find("Cannot open known.z64\n"), std::string::npos);
}

// Windows finds each next part whatever the case of its name; so does the program.
TEST(MultipartEndToEnd, PartsAreFoundWhateverTheCaseOfTheirNames) {
  ProgramSandbox box;
  box.WriteBin("VornInfo.cfg", "[N64]\nEXT=.z64.1\n");
  ImageSpec layout;
  layout.size = 1310720;
  const std::string image = MakeCatalogueImage(80, layout);
  box.WriteColl("GAME.1", image.substr(0, 524288));
  box.WriteColl("game.2", image.substr(524288, 524288));
  box.WriteColl("Game.3", image.substr(1048576));
  RunResult r = box.Run({"scan"});
  EXPECT_NE(r.out.find("Scanning Multipart file GAME.2\n" + RowLine(80, "GAME", 1310720)),
            std::string::npos)
      << r.out;
  EXPECT_EQ(box.root().Read("coll/GAME.smd"), image);
}

}  // namespace
}  // namespace vorn::testing
