// End to end: DAT lists in the folder `dats` beside the program. Lists generated from built-in
// rows must identify, rename and report as the built-in catalogue does, in every byte order and
// container, though each list gives only one of a row's two CRCs; editions join; sizes decide;
// damaged lists are refused one by one; `verify`, the missing-games list and the exports work
// over the loaded rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "core/dat_list.h"
#include "e2e/e2e_support.h"
#include "ident/dat_logiqx.h"
#include "ident/sha1.h"
#include "rename/catalogue_tools.h"
#include "support/dat_builder.h"
#include "support/rar_builder.h"
#include "support/sevenzip_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"

namespace vorn::testing {
namespace {

constexpr uint32_t kImageSize = 65536;
constexpr uint32_t kLargeImageSize = 3 << 20;

// The first n built-in rows that the catalogue's source list names, those written by hand (with
// a label part) left out.
std::vector<int> SourcedRows(size_t n) {
  std::vector<int> rows;
  for (int row = 0; rows.size() < n; ++row) {
    const bool byHand = Catalogue::BuiltIn().RowName(row).find('<') != std::string_view::npos;
    if (!SourceName(row).empty() && !byHand) rows.push_back(row);
  }
  return rows;
}

std::string Image(int row, uint32_t seed, ByteOrder order = ByteOrder::kBigEndian,
                  uint32_t size = kImageSize) {
  ImageSpec layout;
  layout.size = size;
  layout.seed = seed;
  return ToOrder(MakeCatalogueImage(row, layout), order);
}

std::string BigEndianSha1(const std::string& image) {
  return Sha1OfBigEndian(reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

// What a run's output says apart from the catalogue it used and the folder it ran in: the lines
// that name the lists, the statistics line, the counts of rows and the program folder go.
std::string WithoutCatalogue(std::string out, const ProgramSandbox& box) {
  static const std::regex lists("(Using the DAT list [^\n]*\n)|(\nStats: [^\n]*\n)");
  static const std::regex missing("missing [0-9]+ of [0-9]+ known");
  static const std::regex known(" of [0-9]+ known");
  for (size_t at; (at = out.find(box.ProgramDir())) != std::string::npos;) {
    out.replace(at, box.ProgramDir().size(), "<program folder>");
  }
  out = std::regex_replace(std::regex_replace(out, lists, ""), missing, "missing M of N known");
  return std::regex_replace(out, known, " of N known");
}

// One collection in every order and container, each image of its own row.
void WriteCollection(const ProgramSandbox& box, const std::vector<int>& rows) {
  box.WriteColl("a.z64", Image(rows[0], 1));
  box.WriteColl("b.v64", Image(rows[1], 2, ByteOrder::kByteSwapped));
  box.WriteColl("c.n64", Image(rows[2], 3, ByteOrder::kWordSwapped));
  box.WriteColl("d.v64.gz", Gzip(Image(rows[3], 4, ByteOrder::kByteSwapped)));
  box.WriteColl("dz.z64.gz", Gzip(Image(rows[4], 5)));
  box.WriteColl("e.zip", BuildZip({ZipMember("e.v64", Image(rows[5], 6, ByteOrder::kByteSwapped))}));
  box.WriteColl("ez.zip", BuildZip({ZipMember("ez.z64", Image(rows[6], 7))}));
  box.WriteColl("f.rar", BuildStoredRar({{"f.n64", Image(rows[7], 8, ByteOrder::kWordSwapped)}}));
  box.WriteColl("fz.rar", BuildStoredRar({{"fz.z64", Image(rows[8], 9)}}));
  box.WriteColl("g.7z", BuildSevenZip({{"g.v64", Image(rows[9], 10, ByteOrder::kByteSwapped)}}));
  box.WriteColl("unknown.z64", Image(-1, 11));
  // Images read in several pieces, checksummed as they pass: their bytes are not kept for a
  // second look.
  box.WriteColl("h.v64", Image(rows[10], 12, ByteOrder::kByteSwapped, kLargeImageSize));
  box.WriteColl("i.n64", Image(rows[11], 13, ByteOrder::kWordSwapped, kLargeImageSize));
}

struct Edition {
  const char* label;
  DatEdition edition;
  DatFormat format;
  bool zipped;
};
void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.label; }

class DatIdentifies : public ::testing::TestWithParam<Edition> {
 protected:
  // The built-in run's box and the list run's: the same collection, and beside the second
  // program one edition's list of those rows (and two rows the collection lacks).
  void SetUp() override {
    rows_ = SourcedRows(14);
    WriteCollection(builtIn_, rows_);
    WriteCollection(listed_, rows_);
    std::vector<DatEntry> entries;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const bool large = i == 10 || i == 11;
      entries.push_back(RowEntry(rows_[i], GetParam().edition, large ? kLargeImageSize : kImageSize));
    }
    const std::string list = BuildDat(GetParam().format, EditionName(GetParam().edition), entries);
    if (GetParam().zipped) {
      listed_.WriteBin("dats/n64.zip", BuildZip({ZipMember("n64.dat", list)}));
    } else {
      listed_.WriteBin("dats/n64.xml", list);
    }
  }
  RunResult ExpectSameRun(const std::vector<std::string>& args,
                          const std::vector<std::string>& reports) {
    const RunResult expected = builtIn_.Run(args);
    const RunResult r = listed_.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Using the DAT list \"" + EditionName(GetParam().edition) +
                         "\" version 20261218: 14 games\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nStats: 14 entries"), std::string::npos) << r.out;
    EXPECT_EQ(WithoutCatalogue(r.out, listed_), WithoutCatalogue(expected.out, builtIn_));
    EXPECT_EQ(r.err, expected.err);
    std::vector<std::string> tree = listed_.CollTree();
    std::erase(tree, "N64Miss.dat");  // the missing games as a list: only with lists
    EXPECT_EQ(tree, builtIn_.CollTree());
    for (const std::string& report : reports) {
      EXPECT_EQ(WithoutCatalogue(listed_.ReadText("coll/" + report), listed_),
                WithoutCatalogue(builtIn_.ReadText("coll/" + report), builtIn_))
          << report;
    }
    return r;
  }
  std::vector<int> rows_;
  ProgramSandbox builtIn_;
  ProgramSandbox listed_;
};

TEST_P(DatIdentifies, ListFindsEveryOrderInEveryContainer) {
  const RunResult r = ExpectSameRun({"list"}, {"N64Have.txt"});
  EXPECT_NE(r.out.find("You have 12 of 14 known"), std::string::npos);
}

TEST_P(DatIdentifies, RenameGivesTheCatalogueNames) {
  ExpectSameRun({"rename", "changes"}, {"N64Have.txt", "N64Log.txt"});
  EXPECT_EQ(listed_.CollTree().size(), builtIn_.CollTree().size());
}

TEST_P(DatIdentifies, ScanKnowsEveryImage) {
  ExpectSameRun({"scan"}, {"N64Scan.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Editions, DatIdentifies,
    ::testing::Values(Edition{"logiqx_big_endian", DatEdition::kBigEndian, DatFormat::kLogiqx, false},
                      Edition{"clrmamepro_byte_swapped_zipped", DatEdition::kByteSwapped,
                              DatFormat::kClrmamepro, true}),
    [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.label); });

TEST(DatRowsEndToEnd, EditionsJoinAndTheExportsWorkOverTheLoadedRows) {
  ProgramSandbox box;
  const std::vector<int> rows = SourcedRows(3);
  // Row 0 in both editions; row 1's byte-swapped entry has another size, so it stays a row of
  // its own; row 2 only byte-swapped.
  std::vector<DatEntry> big = {RowEntry(rows[0], DatEdition::kBigEndian, kImageSize),
                               RowEntry(rows[1], DatEdition::kBigEndian, kImageSize)};
  std::vector<DatEntry> swapped = {RowEntry(rows[0], DatEdition::kByteSwapped, kImageSize),
                                   RowEntry(rows[1], DatEdition::kByteSwapped, 2 * kImageSize),
                                   RowEntry(rows[2], DatEdition::kByteSwapped, kImageSize)};
  box.WriteBin("dats/big.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian), big));
  box.WriteBin("dats/swapped.dat",
               BuildDat(DatFormat::kClrmamepro, EditionName(DatEdition::kByteSwapped), swapped));

  const RunResult r = box.Run({"mamecrcfile"});
  // A joined row gives both its CRCs, a row of one order its one: as the built-in rows would
  // with that column alone. Rows are sorted by name: these are consecutive built-in rows.
  const auto entries = [&](uint32_t first, uint32_t second, int row) {
    return FormatMessEntry(Hex(first) + " " + Hex(second) + " " + Catalogue::BuiltIn().DisplayName(row),
                           true);
  };
  const std::string expected = entries(*big[0].crc, *swapped[0].crc, rows[0]) +
                               entries(*big[1].crc, *big[1].crc, rows[1]) +
                               entries(*swapped[1].crc, *swapped[1].crc, rows[1]) +
                               entries(*swapped[2].crc, *swapped[2].crc, rows[2]);
  EXPECT_NE(r.out.find("[n64]\n" + expected), std::string::npos) << r.out;

  const RunResult audit = box.Run({"audit"});
  EXPECT_NE(audit.out.find("\nStats: 4 entries, 4 redumps, 0 hacks/trainers, 0 bad/overdumps\n"),
            std::string::npos)
      << audit.out;
}

TEST(DatRowsEndToEnd, AnImageOfAnotherSizeIsNotTheRows) {
  ProgramSandbox box;
  const int row = SourcedRows(1)[0];
  box.WriteColl("a.z64", Image(row, 1));
  box.WriteColl("b.zip", BuildZip({ZipMember("b.z64", Image(row, 1))}));
  box.WriteBin("dats/n64.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian),
                                        {RowEntry(row, DatEdition::kBigEndian, kImageSize + 2)}));
  const RunResult r = box.Run({"list"});
  EXPECT_NE(r.out.find("You are missing 1 of 1 known"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("You have"), std::string::npos) << r.out;
}

TEST(DatRowsEndToEnd, RowsFoundUnderEitherCatalogueStayFoundUnderTheOther) {
  ProgramSandbox box;
  const std::vector<int> rows = SourcedRows(3);
  box.WriteColl("a.v64", Image(rows[0], 1, ByteOrder::kByteSwapped));
  ASSERT_EQ(box.Run({"list"}).status, 0);  // the built-in catalogue: the database gets row 0

  std::remove(box.root().Native("coll/a.v64").c_str());
  box.WriteColl("b.n64", Image(rows[1], 2, ByteOrder::kWordSwapped));
  std::vector<DatEntry> entries;
  for (int row : rows) entries.push_back(RowEntry(row, DatEdition::kBigEndian, kImageSize));
  box.WriteBin("dats/n64.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian), entries));
  RunResult r = box.Run({"list"});
  EXPECT_NE(r.out.find("You have 2 of 3 known"), std::string::npos) << r.out;

  std::remove(box.root().Native("coll/b.n64").c_str());
  std::remove(box.root().Native("bin/dats/n64.xml").c_str());
  r = box.Run({"list"});
  EXPECT_NE(r.out.find("\nStats: " + std::to_string(Catalogue::BuiltIn().RowCount()) + " entries"),
            std::string::npos);
  const std::string have = box.ReadText("coll/N64Have.txt");
  EXPECT_NE(have.find(Catalogue::BuiltIn().DisplayName(rows[0]) + "\n"), std::string::npos) << have;
  EXPECT_NE(have.find(Catalogue::BuiltIn().DisplayName(rows[1]) + "\n"), std::string::npos) << have;
}

TEST(DatRowsEndToEnd, VerifyHashesMatchedImagesAndRefusesAPlantedMismatch) {
  ProgramSandbox box;
  const std::vector<int> rows = SourcedRows(3);
  const std::string good = Image(rows[0], 1);
  const std::string swapped = Image(rows[1], 2, ByteOrder::kByteSwapped);
  const std::string zipped = Image(rows[2], 3);
  box.WriteColl("good.z64", good);
  box.WriteColl("planted.v64", swapped);
  box.WriteColl("zipped.zip", BuildZip({ZipMember("zipped.z64", zipped)}));
  std::vector<DatEntry> entries;
  for (int row : rows) entries.push_back(RowEntry(row, DatEdition::kBigEndian, kImageSize));
  entries[0].sha1 = BigEndianSha1(good);
  entries[1].sha1 = std::string(40, '0');  // the image's CRC-32 matches, its SHA-1 cannot
  entries[2].sha1 = BigEndianSha1(zipped);
  box.WriteBin("dats/n64.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian), entries));

  RunResult r = box.Run({"list", "verify"});
  const std::string mismatch = "planted.v64: CRC-32 matches " +
                               Catalogue::BuiltIn().DisplayName(rows[1]) + " but SHA-1 differs\n";
  EXPECT_NE(r.out.find(mismatch), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("You have 2 of 3 known"), std::string::npos) << r.out;
  // Without the keyword the CRC-32 decides.
  r = box.Run({"list", "nodb"});
  EXPECT_EQ(r.out.find("SHA-1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("You have 3 of 3 known"), std::string::npos) << r.out;
  // A renaming run leaves the mismatch where it is.
  r = box.Run({"rename", "verify", "nodb"});
  EXPECT_NE(r.out.find(mismatch), std::string::npos) << r.out;
  std::vector<std::string> images = box.CollTree();
  std::erase_if(images, [](const std::string& name) {  // the reports
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
  });
  EXPECT_EQ(images, (std::vector<std::string>{
                        "N64Miss.dat", "N64Ren/",
                        "N64Ren/" + Catalogue::BuiltIn().DisplayName(rows[0]) + ".z64",
                        "N64Ren/" + Catalogue::BuiltIn().DisplayName(rows[2]) + ".zip", "planted.v64"}));
}

TEST(DatRowsEndToEnd, ListRunsWriteTheMissingGamesAsAListOtherToolsRead) {
  ProgramSandbox box;
  const std::vector<int> rows = SourcedRows(4);
  box.WriteColl("a.z64", Image(rows[0], 1));
  box.WriteColl("c.v64", Image(rows[2], 3, ByteOrder::kByteSwapped));
  std::vector<DatEntry> entries;
  for (int row : rows) entries.push_back(RowEntry(row, DatEdition::kBigEndian, kImageSize));
  entries[1].sha1 = std::string(40, 'a');
  box.WriteBin("dats/n64.dat", BuildDat(DatFormat::kClrmamepro, EditionName(DatEdition::kBigEndian), entries));
  ASSERT_EQ(box.Run({"list"}).status, 0);

  DatList missing;
  DatError error;
  ASSERT_TRUE(ReadLogiqxDat(box.root().Read("coll/N64Miss.dat"), &missing, &error)) << error.what;
  EXPECT_EQ(missing.name, EditionName(DatEdition::kBigEndian));
  EXPECT_EQ(missing.version, "20261218");
  ASSERT_EQ(missing.games.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const DatEntry& source = entries[i == 0 ? 1 : 3];
    const DatGame& game = missing.games[i];
    EXPECT_EQ(game.name, source.game);
    ASSERT_EQ(game.roms.size(), 1u);
    EXPECT_EQ(game.roms[0].name, source.rom);
    EXPECT_EQ(game.roms[0].crc, source.crc);
    EXPECT_EQ(game.roms[0].size, source.size);
    EXPECT_EQ(game.roms[0].sha1, source.sha1);
  }
  // The built-in catalogue writes no such list.
  std::remove(box.root().Native("coll/N64Miss.dat").c_str());
  std::remove(box.root().Native("bin/dats/n64.dat").c_str());
  ASSERT_EQ(box.Run({"list"}).status, 0);
  EXPECT_FALSE(box.root().Exists("coll/N64Miss.dat"));
}

TEST(DatRowsEndToEnd, DatnamesKeepsTheListsOwnNames) {
  ProgramSandbox box;
  const int row = SourcedRows(1)[0];
  box.WriteColl("a.z64", Image(row, 1));
  box.WriteBin("dats/n64.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian),
                                        {RowEntry(row, DatEdition::kBigEndian, kImageSize)}));
  ASSERT_EQ(box.Run({"rename", "datnames"}).status, 0);
  EXPECT_TRUE(box.root().Exists("coll/N64Ren/" + SourceName(row) + ".z64"));
}

// Damaged, foreign and odd lists: each gets its line, the others are still taken, and with none
// left the built-in catalogue is used.
TEST(DatRowsEndToEnd, EachBadListIsReportedAndTheRunGoesOn) {
  ProgramSandbox box;
  const std::vector<int> rows = SourcedRows(3);
  box.WriteColl("a.z64", Image(rows[0], 1));
  const std::string good = BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian),
                                    {RowEntry(rows[0], DatEdition::kBigEndian, kImageSize),
                                     RowEntry(rows[1], DatEdition::kBigEndian, kImageSize)});
  box.WriteBin("dats/1-cut.xml", good.substr(0, good.size() / 2));
  box.WriteBin("dats/2-sega.dat", BuildDat(DatFormat::kClrmamepro, "Sega - Mega Drive - Genesis",
                                           {DatEntry("Sonic", "Sonic.md", 0x12345678)}));
  box.WriteBin("dats/3-laughs.xml",
               "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n"
               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n"
               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">\n]>\n"
               "<datafile><header><name>Nintendo - Nintendo 64 &h;</name></header></datafile>\n");
  box.WriteBin("dats/4-readme.txt", "not a list");
  DatEntry noCrc = RowEntry(rows[2], DatEdition::kBigEndian, kImageSize);
  noCrc.crc.reset();
  box.WriteBin("dats/5-odd.xml", BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian),
                                          {RowEntry(rows[0], DatEdition::kBigEndian, kImageSize), noCrc}));
  box.WriteBin("dats/6-good.zip", BuildZip({ZipMember("good.xml", good)}));
  box.WriteBin("dats/7-broken.zip", "PK not really");
  box.WriteBin("dats/8-nothing.zip", BuildZip({ZipMember("readme.txt", "no list here")}));

  const RunResult r = box.Run({"list"});
  const std::string dats = box.ProgramDir() + "dats\\";
  const std::string err = r.err;
  EXPECT_NE(err.find("Cannot use the DAT file " + dats + "1-cut.xml: line "), std::string::npos) << err;
  EXPECT_NE(err.find("Cannot use the DAT file " + dats + "7-broken.zip: "), std::string::npos) << err;
  const std::string out = r.out;
  EXPECT_NE(out.find("Passing over the DAT file " + dats +
                     "2-sega.dat: \"Sega - Mega Drive - Genesis\" is not a Nintendo 64 list\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Using the DAT list \"Nintendo - Nintendo 64 (BigEndian)\" version 20261218: 2 "
                     "games (roms passed over: 1 without a CRC-32)\n"),
            std::string::npos)
      << out;
  // The zipped good list repeats the odd list's row: its first rom is passed over.
  EXPECT_NE(out.find("Using the DAT list \"Nintendo - Nintendo 64 (BigEndian)\" version 20261218: 2 "
                     "games (roms passed over: 1 with a CRC-32 listed before)\n"),
            std::string::npos)
      << out;
  // Entities other than XML's own are never expanded: the laughs stay one reference.
  EXPECT_NE(out.find("Using the DAT list \"Nintendo - Nintendo 64 &h;\": 0 games\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Passing over the file " + dats + "4-readme.txt: not a DAT list\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Passing over the file " + dats + "8-nothing.zip: no DAT list inside\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nStats: 2 entries"), std::string::npos) << out;
  EXPECT_NE(out.find("You have 1 of 2 known"), std::string::npos) << out;

  // Nothing usable left: the built-in catalogue, and the run as it is without lists.
  std::remove(box.root().Native("bin/dats/5-odd.xml").c_str());
  std::remove(box.root().Native("bin/dats/6-good.zip").c_str());
  const RunResult alone = box.Run({"list", "nodb"});
  EXPECT_NE(alone.out.find("\nStats: " + std::to_string(Catalogue::BuiltIn().RowCount()) + " entries"),
            std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find("You have 1 of " + std::to_string(Catalogue::BuiltIn().RowCount())),
            std::string::npos)
      << alone.out;
}

}  // namespace
}  // namespace vorn::testing
