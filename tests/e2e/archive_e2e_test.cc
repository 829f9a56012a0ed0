// End to end: collections of ZIP, RAR and 7z archives, and of gzip files, in renaming, list and scan
// runs, compared byte for byte: what is said on screen, what lands in the error log, and where
// every file ends up.
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/rar_builder.h"
#include "support/sevenzip_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"

namespace vorn::testing {
namespace {

// Builds a 65536-byte image that the catalogue identifies as the row called `title`. The list test
// counts images made with different seeds as copies of one row, so the seed changes the bytes but
// not the match.
std::string Small(const char* title, uint32_t seed) {
  ImageSpec layout;
  layout.size = 65536;
  layout.seed = seed;
  return MakeCatalogueImage(CatalogueRowNamed(title), layout);
}

// These must equal the catalogue's row names exactly: `CatalogueRowNamed` looks them up, and the
// expected renamed files use them verbatim.
constexpr char kSnow[] = "1080 Snowboarding (E) [!]";
constexpr char kWinks[] = "40 Winks (U) (Piko Interactive) [!]";
constexpr char kOozumou[] = "64 Oozumou (J) [!]";

// Each archive covers one case: a single image (snow.zip, winks.rar, oozu.7z), two images, an
// image next to an .exe, no image, and files that are not archives at all.
class ArchiveEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The readme beside the image in a subfolder does not make this a multi-image archive, so
    // snow.zip is still renamed.
    box_.WriteColl("snow.zip", BuildZip({ZipMember("readme.txt", "hello"),
                                         ZipMember("GAMES/SNOW.Z64", Small(kSnow, 1))}));
    box_.WriteColl(
        "winks.rar",
        BuildStoredRar({{"winks.v64", ToOrder(Small(kWinks, 2), ByteOrder::kByteSwapped)}}));
    box_.WriteColl("two.zip", BuildZip({ZipMember("a.z64", Small(kSnow, 3)),
                                        ZipMember("b.z64", Small(kWinks, 4))}));
    // The `emu.exe` member makes a renaming run skip the archive as an emulator distribution. A
    // list run still counts its image.
    box_.WriteColl("emu.rar", BuildStoredRar({{"a.z64", Small(kSnow, 5)}, {"emu.exe", "MZ"}}));
    box_.WriteColl("none.zip", BuildZip({ZipMember("readme.txt", "nothing here")}));
    box_.WriteColl("broken.zip", "this is not a zip archive at all");
    // A folder entry and a text file sit beside a word-swapped image; the archive is renamed as a
    // `.7z` with the row's name.
    box_.WriteColl("oozu.7z", BuildSevenZip({{"docs", "", true},
                                             {"docs/readme.txt", "hello"},
                                             {"OOZU.N64", ToOrder(Small(kOozumou, 6),
                                                                  ByteOrder::kWordSwapped)}}));
    box_.WriteColl("broken.7z", "this is not a 7z archive at all");
  }
  ProgramSandbox box_;
};

// The expected report is one contiguous stretch, so it also fixes the order of these lines. The
// three renamed archives print nothing inside it.
TEST_F(ArchiveEndToEnd, RenameGivesSingleImageArchivesTheirNamesAndLeavesTheRest) {
  RunResult r = box_.Run({"rename"});
  // Three distinct rows are found (Snowboarding, 40 Winks, Oozumou): 1336 - 3 = 1333 missing.
  EXPECT_NE(r.out.find(StatsLine() + "Scanning .\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n"
                                     "Error in 7z archive broken.7z\n"
                                     "The 7z archive seems to be corrupt, please check it\n"
                                     "Error in zipfile broken.zip\n"
                                     "The zipfile seems to be corrupt, please check it\n"
                                     "Please don't rename emulator distros ... skipping emu.rar\n"
                                     "NO Nintendo 64 ROMS found in none.zip\n"
                                     "Multiple ROMS found in two.zip ... skipping\n"
                                     "You are missing 1333 of "),
            std::string::npos)
      << r.out;
  // Archive errors reach stdout and the log only; stderr carries nothing but the banner.
  EXPECT_EQ(r.err, kBanner);
  // The first archive report names the log for the run.
  EXPECT_EQ(box_.ReadText("coll/Vorn_7Z.txt"),
            "Error in 7z archive broken.7z: Not a 7z archive\n"
            "Error in zipfile broken.zip: Reading ECD (end of central directory)\n");
  // Only the three single-image archives move into N64Ren, keeping their container extension;
  // every other archive stays where it was.
  EXPECT_EQ(box_.CollTree(), (std::vector<std::string>{
                                 "N64Have.txt",
                                 "N64Miss-groupinfo.txt",
                                 "N64Miss.txt",
                                 "N64Ren/",
                                 "N64Ren/1080 Snowboarding (E) [!].zip",
                                 "N64Ren/40 Winks (U) (Piko Interactive) [!].rar",
                                 "N64Ren/64 Oozumou (J) [!].7z",
                                 "Vorn_7Z.txt",
                                 "broken.7z",
                                 "broken.zip",
                                 "emu.rar",
                                 "none.zip",
                                 "two.zip",
                             }));
}

TEST_F(ArchiveEndToEnd, ListCountsEveryImageOfEveryArchive) {
  RunResult r = box_.Run({"list", "quiet"});
  // Snowboarding: snow.zip, two.zip and emu.rar; 40 Winks: winks.rar and two.zip.
  EXPECT_EQ(box_.ReadText("coll/N64DupesG.txt"),
            std::string(kSnow) + " [3 copies]\n" + kWinks + " [2 copies]\n");
  // Six images in all, but only three distinct rows.
  EXPECT_NE(r.out.find("You have 3 of "), std::string::npos) << r.out;
  // Nothing moved: the eight archives, five reports and the error log.
  EXPECT_EQ(box_.CollTree().size(), 14u);
}

class GzipEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two members, as `cat` joins them; and one member with a byte of its data changed.
    const std::string snow = Small(kSnow, 1);
    // Two gzip members cover 40000 + 25536 = 65536 bytes; the file must be read through both to
    // get the whole image.
    box_.WriteColl("snow.z64.gz", Gzip(snow.substr(0, 40000)) + Gzip(snow.substr(40000)));
    const std::string winks = Gzip(Small(kWinks, 2));
    // One byte in the middle of the compressed stream is changed, so unpacking this member fails
    // when it is read.
    box_.WriteColl("winks.z64.gz", Flipped(winks, winks.size() / 2));
  }
  ProgramSandbox box_;
};

// What a run prints from the catalogue statistics on.
std::string FromStats(const RunResult& r) { return r.out.substr(r.out.find(StatsLine())); }

// The scanning line lists the extensions the walk takes as images.
constexpr char kScanning[] = "Scanning .\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n";

TEST_F(GzipEndToEnd, ScanAndRenameReadEveryMemberAndReportTheDamage) {
  RunResult r = box_.Run({"scan"});
  // The scan names the image by its inner name, with the `.gz` dropped, and gives its length as
  // 65536.
  const std::string snowLine = "\"75a21679 b0256101 snow.z64 (L-00065536)\",\n";
  EXPECT_EQ(FromStats(r),
            StatsLine() + kScanning + snowLine + "Error reading winks.z64.gz ... skipping\n");
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.ReadText("coll/N64Scan.txt"), snowLine);

  // Second run in the same box: N64Scan.txt from the scan stays in the tree. Only Snowboarding
  // counts, 1336 - 1 = 1335 missing. The renamed file keeps just `.gz`.
  r = box_.Run({"rename"});
  EXPECT_EQ(FromStats(r), StatsLine() + kScanning +
                              "Error reading winks.z64.gz ... skipping\n"
                              "You are missing 1335 of 1336 known Nintendo 64 (0.999.9a BETA) "
                              "ROMS\n\n"
                              "You have 1 of 1336 known Nintendo 64 (0.999.9a BETA) ROMS\n\n");
  EXPECT_EQ(box_.CollTree(), (std::vector<std::string>{
                                 "N64Have.txt",
                                 "N64Miss-groupinfo.txt",
                                 "N64Miss.txt",
                                 "N64Ren/",
                                 "N64Ren/1080 Snowboarding (E) [!].gz",
                                 "N64Scan.txt",
                                 "winks.z64.gz",
                             }));
}

// A list run reads the file of two members (the last trailer covers only the last), and takes
// the damaged file of one member by its trailer, unread.
TEST_F(GzipEndToEnd, ListTakesATrailerCrcOnlyForOneMember) {
  // The damaged winks file counts too, because its trailer CRC is taken without reading it: 1336 -
  // 2 = 1334 missing.
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(FromStats(r), StatsLine() + kScanning +
                              "You are missing 1334 of 1336 known Nintendo 64 (0.999.9a BETA) "
                              "ROMS\n\n"
                              "You have 2 of 1336 known Nintendo 64 (0.999.9a BETA) ROMS\n\n");
  // The have-report opens with the same count line, then names the found rows in order.
  EXPECT_EQ(box_.ReadText("coll/N64Have.txt"),
            " You have 2 of 1336 known Nintendo 64 (0.999.9a BETA) ROMS\n\n" + std::string(kSnow) +
                "\n" + kWinks + "\n");
}

}  // namespace
}  // namespace vorn::testing
