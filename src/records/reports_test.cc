// The Have, Miss, groupinfo and duplicate lists and the database written in the Have pass.
#include "records/reports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run_context.h"
#include "ident/catalogue.h"
#include "records/database.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "vorn_version.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;

// The row's first column read straight from its text, independently of the tally.
std::string Record(int row) {
  // Parses the row's first 8 characters as hex. For example, "12345678" gives the record bytes
  // 0x12 0x34 0x56 0x78, most significant first.
  uint32_t crc =
      static_cast<uint32_t>(std::strtoul(std::string(Catalogue::BuiltIn().Row(row), 8).c_str(), nullptr, 16));
  return {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16), static_cast<char>(crc >> 8),
          static_cast<char>(crc)};
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

const std::string kVersion = "(" VORN_VERSION_TEXT ")";
// Built by concatenating chars because a string literal would stop at its first '\0' when turned
// into a std::string.
const std::string kHeader = std::string("VORN") + '\0' + '\0' + '\0' + '\3';

std::string HaveSummary(int have) {
  // The total is the full row count, matching the Have summary, which never subtracts exclusions.
  return "You have " + std::to_string(have) + " of " + std::to_string(Catalogue::BuiltIn().RowCount()) +
         " known Nintendo 64 " + kVersion + " ROMS\n\n";
}

// Reports land in the start directory; the database beside the program, in "prog".
class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    dir.MakeDir("prog");
    // Reports are checked in the start directory. The program directory ends in a backslash and
    // holds the database.
    t->startDirectory = dir.windowsPath();
    t->programDirectory = dir.windowsPath() + "\\prog\\";
    BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
  }
  void Have(int row, int haveCount, int sessionCount) {
    // haveCount is the total over earlier and current runs, and sessionCount covers this run only;
    // the duplicate tests depend on the two differing.
    t->tally[row].haveCount = static_cast<int8_t>(haveCount);
    t->tally[row].sessionCount = static_cast<int8_t>(sessionCount);
  }

  TempDir dir;
  // Declared after dir, so the temporary directory exists before it becomes the current directory.
  ScopedCurrentDir cwd{dir.path()};
  TestContext t;
  const int rows = Catalogue::BuiltIn().RowCount();
  const int first = testing::KnownRow("007 - The World Is Not Enough (E) (M3) [!]");
  const int snow = testing::KnownRow("1080 Snowboarding (E) [!]");
  const int edge = testing::KnownRow("Twisted Edge - Snowboarding (E) [!]");
};

TEST_F(ReportTest, EmptyTallyMissesEveryRowAndHaveTouchesNothing) {
  // A database record written in advance: the Have pass with an empty tally returns early, so this
  // file must come through unchanged.
  dir.Write("prog/VornN64.db", kHeader + Record(edge));
  WriteMissReport(t.ctx());
  const std::string summary = "You are missing " + std::to_string(rows) + " of " +
                              std::to_string(rows) + " known Nintendo 64 " + kVersion + " ROMS\n\n";
  EXPECT_EQ(t.out(), summary);

  const std::string miss = dir.ReadText("N64Miss.txt");
  const std::string groupinfo = dir.ReadText("N64Miss-groupinfo.txt");
  EXPECT_EQ(miss.substr(0, summary.size() + 1), " " + summary);
  EXPECT_EQ(groupinfo.substr(0, summary.size() + 1), " " + summary);
  EXPECT_NE(miss.find("\n007 - The World Is Not Enough (E) (M3) [!]\n"), std::string::npos);
  // The groupinfo list keeps the label and number parts that the Miss list drops.
  EXPECT_NE(miss.find("\n1080 Snowboarding (E) [!]\n"), std::string::npos);
  // The groupinfo line keeps the label and number parts that the Miss list strips.
  EXPECT_NE(groupinfo.find("\n1080 Snowboarding (E) [!]<HSD-1080>{193}\n"), std::string::npos);
  EXPECT_EQ(miss.find('<'), std::string::npos);
  // Every row once, in catalogue order, after the summary and its empty line.
  std::string names, fullNames;
  for (int row = 0; row < rows; ++row) {
    names += Catalogue::BuiltIn().DisplayName(row) + "\n";
    fullNames += std::string(Catalogue::BuiltIn().RowName(row)) + "\n";
  }
  // Whole-file equality proves each row appears exactly once and in catalogue order.
  EXPECT_EQ(miss, " " + summary + names);
  EXPECT_EQ(groupinfo, " " + summary + fullNames);

  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), summary);  // nothing printed
  EXPECT_EQ(dir.Read("prog/VornN64.db"), kHeader + Record(edge));
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Miss-groupinfo.txt", "N64Miss.txt", "prog/",
                                                  "prog/VornN64.db"}));
}

TEST_F(ReportTest, ExcludedGroupsLeaveBothMissListsAndTheTotal) {
  // The first rule that takes a row decides: the (U) row is still reported.
  t->groups.rules[0] = {"1080 Snowboarding (U)", "Snow\\", "", 1};
  // With rule 0 taking the (U) row and reporting it, rule 1 excludes only the remaining 1080
  // Snowboarding rows.
  t->groups.rules[1] = {"1080 Snowboarding", "Snow\\", "", 0};
  std::vector<int> snowRows;
  for (int row = 0; row < rows; ++row) {
    if (Catalogue::BuiltIn().DisplayName(row).find("1080 Snowboarding") != std::string::npos) snowRows.push_back(row);
  }
  ASSERT_GE(snowRows.size(), 3u);
  Have(snow, 1, 1);  // a row the user has is never counted as excluded
  Have(first, 1, 0);
  // For example, with 5 snow rows, 3 are excluded: the missing count is rows-5 (two rows held,
  // three excluded) out of rows-3.
  const int excluded = static_cast<int>(snowRows.size()) - 2;  // all but the (U) row and snow
  WriteMissReport(t.ctx());
  const std::string summary = "You are missing " + std::to_string(rows - 2 - excluded) + " of " +
                              std::to_string(rows - excluded) + " known Nintendo 64 " + kVersion +
                              " ROMS (" + std::to_string(excluded) + " excluded)\n\n";
  EXPECT_EQ(t.out(), summary);
  const std::string miss = dir.ReadText("N64Miss.txt");
  const std::string groupinfo = dir.ReadText("N64Miss-groupinfo.txt");
  EXPECT_EQ(miss.substr(0, summary.size() + 1), " " + summary);
  for (int row : snowRows) {
    const bool listed = Catalogue::BuiltIn().DisplayName(row).find("(U)") != std::string::npos;
    EXPECT_EQ(miss.find("\n" + Catalogue::BuiltIn().DisplayName(row) + "\n") != std::string::npos, listed)
        << Catalogue::BuiltIn().DisplayName(row);
    EXPECT_EQ(groupinfo.find("\n" + std::string(Catalogue::BuiltIn().RowName(row)) + "\n") != std::string::npos, listed)
        << Catalogue::BuiltIn().DisplayName(row);
  }
  EXPECT_EQ(miss.find("The World Is Not Enough (E) (M3) [!]\n"), std::string::npos);
  // One line per listed row, two for the summary.
  EXPECT_EQ(std::count(miss.begin(), miss.end(), '\n'), rows - 2 - excluded + 2);
  EXPECT_EQ(std::count(groupinfo.begin(), groupinfo.end(), '\n'), rows - 2 - excluded + 2);
}

TEST_F(ReportTest, HaveListAndDatabaseFollowCatalogueOrder) {
  const int last = rows - 1;
  // Rows are marked out of catalogue order, to show that the list and database are written in
  // catalogue order anyway.
  Have(last, 1, 1);
  Have(edge, 1, 0);
  Have(first, 1, 1);
  // The old snow record must vanish: the database is rewritten, not appended to.
  dir.Write("prog/VornN64.db", kHeader + Record(snow));  // replaced
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), HaveSummary(3));
  EXPECT_EQ(
      dir.ReadText("N64Have.txt"),
      " " + HaveSummary(3) + Lines({Catalogue::BuiltIn().DisplayName(first), Catalogue::BuiltIn().DisplayName(edge), Catalogue::BuiltIn().DisplayName(last)}));
  EXPECT_EQ(dir.Read("prog/VornN64.db"), kHeader + Record(first) + Record(edge) + Record(last));
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Have.txt", "prog/", "prog/VornN64.db"}));

  // The next run reads back exactly these rows.
  TestContext next;
  next->programDirectory = t->programDirectory;
  BuildCatalogueTally(Catalogue::BuiltIn(), &next->tally);
  // A fresh context reads the database back, proving the records round-trip to the same rows.
  ASSERT_TRUE(ReadDatabase(next.ctx()));
  std::vector<int> marked;
  for (int row = 0; row < rows; ++row) {
    if (next->tally[row].haveCount != 0) marked.push_back(row);
  }
  EXPECT_EQ(marked, (std::vector<int>{first, edge, last}));
}

TEST_F(ReportTest, RememberedRowFoundAgainIsAGlobalDuplicateOnly) {
  // Found before and once more now: haveCount 2 but sessionCount 1, so it is a global duplicate
  // only, with no session heading and no DupesL file.
  Have(snow, 2, 1);
  Have(edge, 1, 1);
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(),
            HaveSummary(2) + "1 duplicates in total were found (previous + this session)\n");
  EXPECT_EQ(dir.ReadText("N64DupesG.txt"), "1080 Snowboarding (E) [!] [2 copies]\n");
  EXPECT_FALSE(dir.Exists("N64DupesL.txt"));
}

TEST_F(ReportTest, CopiesOfThisSessionFillBothListsAndDupesLKeepsEarlierRuns) {
  // The stale global list is overwritten, while the earlier DupesL text must survive because that
  // file is appended to.
  dir.Write("N64DupesG.txt", "stale\n");
  dir.WriteText("N64DupesL.txt", "earlier run\n");
  Have(first, 3, 3);
  // snow (2,1) reaches DupesG only; first and edge also reach the console and DupesL. The total of
  // 3 counts all three rows.
  Have(snow, 2, 1);
  Have(edge, 2, 2);
  WriteHaveReport(t.ctx());
  const std::string firstLine = Catalogue::BuiltIn().DisplayName(first) + " [3 copies]\n";
  const std::string edgeLine = "Twisted Edge - Snowboarding (E) [!] [2 copies]\n";
  EXPECT_EQ(t.out(), HaveSummary(3) +
                         "Multiple copies of the following were found (this session):\n" +
                         firstLine + edgeLine +
                         "3 duplicates in total were found (previous + this session)\n");
  EXPECT_EQ(dir.ReadText("N64DupesG.txt"),
            firstLine + "1080 Snowboarding (E) [!] [2 copies]\n" + edgeLine);
  EXPECT_EQ(dir.ReadText("N64DupesL.txt"), "earlier run\n" + firstLine + edgeLine);

  // A second report: the global list is rewritten, the local one grows.
  TestContext again;
  again->startDirectory = t->startDirectory;
  again->programDirectory = t->programDirectory;
  BuildCatalogueTally(Catalogue::BuiltIn(), &again->tally);
  again->tally[edge].haveCount = 2;
  again->tally[edge].sessionCount = 2;
  // This report has only edge as a duplicate: DupesG holds just that line, and DupesL gains it
  // after the earlier ones.
  WriteHaveReport(again.ctx());
  EXPECT_EQ(dir.ReadText("N64DupesG.txt"), edgeLine);
  EXPECT_EQ(dir.ReadText("N64DupesL.txt"), "earlier run\n" + firstLine + edgeLine + edgeLine);
}

TEST_F(ReportTest, NodbLeavesTheDatabaseAloneEvenWhenQuiet) {
  t->options.noDatabase = 1;
  // Quiet mode does not hold back any of these console lines.
  t->options.quietMode = 1;
  dir.Write("prog/VornN64.db", kHeader);
  Have(snow, 2, 2);
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), HaveSummary(1) + "NODB specified, VornN64.db was not updated\n" +
                         "Multiple copies of the following were found (this session):\n"
                         "1080 Snowboarding (E) [!] [2 copies]\n"
                         "1 duplicates in total were found (previous + this session)\n");
  EXPECT_EQ(dir.Read("prog/VornN64.db"), kHeader);
  // No writer is built under noDatabase, so no temporary file is created either.
  EXPECT_FALSE(dir.Exists("prog/VornN64.db.new"));
  EXPECT_EQ(dir.ReadText("N64Have.txt"), " " + HaveSummary(1) + "1080 Snowboarding (E) [!]\n");
}

TEST_F(ReportTest, DatabaseThatCannotBeWrittenLeavesTheRestWritten) {
  // A program folder that does not exist, so the database cannot be created.
  t->programDirectory = dir.windowsPath() + "\\missing\\";
  Have(snow, 1, 1);
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), HaveSummary(1));
  EXPECT_EQ(t.err(), "Cannot write " + dir.windowsPath() + "\\missing\\VornN64.db\n");
  // The Have list is still written, and no database appears anywhere.
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Have.txt", "prog/"}));
}

TEST_F(ReportTest, DatabaseThatCannotBeReplacedLeavesNoTemporaryFile) {
  // A folder at the database path makes the final replace fail; the tree check proves no leftover
  // file.
  dir.MakeDir("prog/VornN64.db");  // a folder where the database should be
  Have(snow, 1, 1);
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), HaveSummary(1));
  EXPECT_EQ(t.err(), "Cannot write " + dir.windowsPath() + "\\prog\\VornN64.db\n");
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Have.txt", "prog/", "prog/VornN64.db/"}));
}

TEST_F(ReportTest, HaveListThatCannotBeOpenedStopsEverything) {
  // Folders under the list's name, in the start directory and in the fallback folder.
  dir.MakeDir("N64Have.txt");
  dir.MakeDir("prog/N64Have.txt");
  // Blocks the fallback location too, so the Have list cannot be opened anywhere.
  testing::BlockedFixedFallback blocked({"N64Have.txt"});
  dir.Write("prog/VornN64.db", "old");
  Have(snow, 3, 3);
  WriteHaveReport(t.ctx());
  EXPECT_EQ(t.out(), "");
  EXPECT_EQ(t.err(), "Cannot write " + dir.windowsPath() + "\\N64Have.txt\n");
  // The database stays as written because the pass stops before any writer exists.
  EXPECT_EQ(dir.Read("prog/VornN64.db"), "old");
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Have.txt/", "prog/", "prog/N64Have.txt/",
                                                  "prog/VornN64.db"}));
}

TEST_F(ReportTest, MissListThatCannotBeOpenedStillPrintsTheSummary) {
  dir.MakeDir("N64Miss.txt");
  dir.MakeDir("prog/N64Miss.txt");
  testing::BlockedFixedFallback blocked({"N64Miss.txt"});
  WriteMissReport(t.ctx());
  EXPECT_NE(t.out().find("You are missing "), std::string::npos);
  // The groupinfo list is opened, but it gets no lines because the Miss list failed.
  EXPECT_EQ(dir.ReadText("N64Miss-groupinfo.txt"), "");  // opened, but left empty
  EXPECT_TRUE(dir.Exists("N64Miss-groupinfo.txt"));
}

}  // namespace
}  // namespace vorn
