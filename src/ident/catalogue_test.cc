// The built-in table against its data file, and the catalogue operations.
#include "ident/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_context.h"

namespace vorn {
namespace {

// Reads the data file line by line and skips empty lines; a missing file yields no rows, which the
// assertion in the first test catches.
std::vector<std::string> DataRows() {
  std::ifstream in(VORN_CATALOGUE_ROWS);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) rows.push_back(line);
  }
  return rows;
}

// The title: the name up to its first tag.
std::string TitleOf(const std::string& row) {
  // The name starts at kRowNameOffset; the title is the text before the first '(', '[' or '<',
  // with trailing spaces dropped and lower-cased: "1080 Snowboarding (E) [!]" gives "1080
  // snowboarding". A name with no tag is kept whole.
  std::string name = row.substr(kRowNameOffset);
  size_t tag = name.find_first_of("([<");
  std::string title = name.substr(0, tag);
  while (!title.empty() && title.back() == ' ')
    title.pop_back();
  std::transform(title.begin(), title.end(), title.begin(), ::tolower);
  return title;
}

// The built-in table must hold the same number of rows as the file, each equal to its line.
TEST(CatalogueData, EmbeddedTableIsTheDataFile) {
  std::vector<std::string> rows = DataRows();
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(Catalogue::BuiltIn().RowCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < Catalogue::BuiltIn().RowCount(); ++i)
    EXPECT_EQ(Catalogue::BuiltIn().Row(i), rows[i]) << i;
}

TEST(CatalogueData, RowsKeepTheirInvariants) {
  // Two eight-digit lower-case hex columns and a name without angle brackets or braces, optionally
  // ended by a label of 1 to 15 characters in angle brackets, itself optionally followed by three
  // digits or "---" in braces.
  const std::regex grammar(
      R"(^[0-9a-f]{8} [0-9a-f]{8} [^<>{}]+(<[^<>{}]{1,15}>(\{([0-9]{3}|---)\})?)?$)");
  std::set<std::string> crcs;
  std::vector<std::string> rows = DataRows();
  std::string previousTitle;
  std::set<std::string> finishedTitles;
  for (const std::string& row : rows) {
    EXPECT_TRUE(std::regex_match(row, grammar)) << row;
    // One set covers both columns of every row, so no checksum appears twice anywhere, and a row's
    // two columns differ.
    EXPECT_TRUE(crcs.insert(row.substr(0, 8)).second) << "repeated CRC in " << row;
    EXPECT_TRUE(crcs.insert(row.substr(9, 8)).second) << "repeated CRC in " << row;

    // The running counts never go negative and end at zero, so every closer follows its opener and
    // nothing stays open.
    int paren = 0, square = 0;
    for (char c : row.substr(kRowNameOffset)) {
      paren += (c == '(') - (c == ')');
      square += (c == '[') - (c == ']');
      EXPECT_GE(paren, 0) << row;
      EXPECT_GE(square, 0) << row;
    }
    EXPECT_EQ(paren, 0) << row;
    EXPECT_EQ(square, 0) << row;

    // Alphabetical by title, case ignored, every title's variants in one run.
    std::string title = TitleOf(row);
    EXPECT_LE(previousTitle, title) << row;
    // When the title changes, the previous one is marked finished; with titles a, b, a the third
    // row fails because "a" is already finished.
    if (title != previousTitle) {
      EXPECT_EQ(finishedTitles.count(title), 0u) << "title split: " << row;
      finishedTitles.insert(previousTitle);
      previousTitle = title;
    }
  }
}

TEST(CatalogueData, TellingRowsArePresentVerbatim) {
  std::vector<std::string> rows = DataRows();
  // Rows with labels, numbers, several tags and the first and last titles, which must appear
  // exactly as written.
  for (const char* telling : {
           "75a21679 b0256101 1080 Snowboarding (E) [!]<HSD-1080>{193}",
           "9204cc62 6ba0cd54 1080 Snowboarding (E) [b1]",
           "933a9d1b 41122c96 1080 Snowboarding (E) [b1][f2] (NTSC)",
           "749eab8f 1003a3da Zelda no Densetsu - Mujura no Kamen (J) [o1]<HS-Z2J>{---}",
           "c5e5653f 07588d00 Zelda Boot Emu V2 (PD)",
           "7a6f93b2 20655a4e Zool - Majou Tsukai Densetsu (J) [f1] (PAL)",
       }) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), telling), rows.end()) << telling;
  }
}

TEST(CatalogueStats, CountsComeFromTheData) {
  int redumps = 0, hacks = 0, bad = 0, unclassed = 0;
  // The same substring rules as CountCatalogueStats, computed independently from the file.
  for (const std::string& row : DataRows()) {
    std::string name = row.substr(kRowNameOffset);
    auto has = [&](const char* t) { return name.find(t) != std::string::npos; };
    hacks += has("[h") || has("[t") || has("Hack)");
    redumps += has("[!]");
    bad += has("[b") || has("[o");
    unclassed += has("ZZZ_");
  }
  testing::TestContext t;
  PrintCatalogueStats(t.ctx());
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "\nStats: %d entries, %d redumps, %d hacks/trainers, %d bad/overdumps\n",
                Catalogue::BuiltIn().RowCount(), redumps, hacks, bad);
  EXPECT_EQ(unclassed, 0);
  EXPECT_EQ(t.out(), expected);
  // The fixed figures pin the data; with no unclassed rows the line carries no suffix.
  EXPECT_EQ(t.out(), "\nStats: 1336 entries, 1321 redumps, 2 hacks/trainers, 8 bad/overdumps\n");

  testing::TestContext export_run;
  export_run->options.messMode = 1;
  // A nonzero messMode makes PrintCatalogueStats print nothing.
  PrintCatalogueStats(export_run.ctx());
  EXPECT_EQ(export_run.out(), "");
}

// A linear search by exact row text; -1 when absent.
int RowOf(const char* row) {
  for (int i = 0; i < Catalogue::BuiltIn().RowCount(); ++i) {
    if (std::string(Catalogue::BuiltIn().Row(i)) == row) return i;
  }
  return -1;
}

TEST(FindRowByCrc, MatchesEitherColumnOnItsFirstEightCharacters) {
  const int snowboard = RowOf("75a21679 b0256101 1080 Snowboarding (E) [!]<HSD-1080>{193}");
  const int bad = RowOf("9204cc62 6ba0cd54 1080 Snowboarding (E) [b1]");
  const int last = Catalogue::BuiltIn().RowCount() - 1;
  const std::string lastCrc = std::string(Catalogue::BuiltIn().Row(last)).substr(9, 8);
  struct Case {
    const char* text;
    int start;
    int expected;
  } cases[] = {
      {"75a21679", 0, snowboard},
      {"b0256101", 0, snowboard},
      {"6ba0cd54", 0, bad},                 // second column
      {"75a21679 and more", 0, snowboard},  // only 8 characters count
      {"75A21679", 0, -1},                  // upper case matches nothing
      {"75a2167", 0, -1},                   // too short
      {"", 0, -1},
      {"75a21679", snowboard, snowboard},
      {"75a21679", snowboard + 1, -1},  // the scan starts at start
      {lastCrc.c_str(), last, last},
      {lastCrc.c_str(), last + 1, -1},  // start past the table
      {"00000000", 0, -1},
  };
  // The cases show that matching is exact on eight lower-case characters, that start is inclusive,
  // and that a start past the last row finds nothing.
  for (const Case& c : cases)
    EXPECT_EQ(Catalogue::BuiltIn().FindRowByCrc(c.text, c.start), c.expected) << c.text;
  EXPECT_EQ(Catalogue::BuiltIn().FindRowByCrc(nullptr, 0), -1);
}

// The row-by-row scan the index stands in for.
int ScanForRow(const std::vector<const char*>& rows, const char* text, int start) {
  // Compares only the first eight bytes of text with each column, so text must supply at least
  // eight bytes.
  for (int row = start; row < static_cast<int>(rows.size()); ++row) {
    if (std::memcmp(rows[row], text, 8) == 0 || std::memcmp(rows[row] + 9, text, 8) == 0)
      return row;
  }
  return -1;
}

TEST(CrcIndex, FindsTheRowTheScanFindsWhenChecksumsRepeat) {
  // The built-in table holds every checksum once; a table that does not shows that the first
  // row from start is found, whichever column holds the checksum.
  const std::vector<const char*> rows = {
      "aaaaaaaa bbbbbbbb First",
      "cccccccc aaaaaaaa Second, first column's value in the second column",
      "dddddddd dddddddd Third, one value in both columns",
      "aaaaaaaa eeeeeeee Fourth",
      "0000000A 0000000a Fifth, upper and lower case",
  };
  // The index must give the scan's answer for every text and every start from 0 up to the row
  // count, one past the last row included.
  const CrcIndex index(rows.data(), static_cast<int>(rows.size()));
  // "0000000a" and "0000000A" sit in different columns of one row, so the index must tell case
  // apart just as memcmp does.
  for (const char* text : {"aaaaaaaa", "bbbbbbbb", "dddddddd", "eeeeeeee", "0000000a", "0000000A",
                           "ffffffff"}) {
    for (int start = 0; start <= static_cast<int>(rows.size()); ++start)
      EXPECT_EQ(index.FindRow(text, start), ScanForRow(rows, text, start)) << text << " " << start;
  }
  // Seven characters never match a row.
  EXPECT_EQ(index.FindRow("aaaaaaa", 0), -1);
  EXPECT_TRUE(index.Contains(0xaaaaaaaau));
  EXPECT_TRUE(index.Contains(0x0000000au));
  EXPECT_FALSE(index.Contains(0xffffffffu));

  // And the built-in table's own index agrees with the scan for every column of every row.
  std::vector<const char*> all;
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row)
    all.push_back(Catalogue::BuiltIn().Row(row));
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row) {
    // Both columns of every built-in row are searched from row 0.
    const std::string columns[] = {std::string(all[row], 8), std::string(all[row] + 9, 8)};
    for (const std::string& text : columns)
      ASSERT_EQ(Catalogue::BuiltIn().FindRowByCrc(text.c_str(), 0), ScanForRow(all, text.c_str(), 0)) << text;
  }
}

TEST(DisplayName, DropsLabelAndNumberParts) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"1080 Snowboarding (E) [!]<HSD-1080>{193}", "1080 Snowboarding (E) [!]"},
      {"Zelda (J) [o1]<HS-Z2J>{---}", "Zelda (J) [o1]"},
      {"Plain Name (U) [!]", "Plain Name (U) [!]"},
      {"Open <label without end", "Open "},
      {"A<x}B{y>C", "ABC"},  // a run ends at whichever closer comes first
      {"", ""},
  };
  // A part runs from '<' or '{' to whichever of '>' or '}' comes first, and an unclosed part drops
  // the rest: "A<x}B{y>C" gives "ABC".
  for (const Case& c : cases)
    EXPECT_EQ(StripLabelParts(c.name), c.expected) << c.name;
  EXPECT_EQ(Catalogue::BuiltIn().DisplayName(RowOf("75a21679 b0256101 1080 Snowboarding (E) [!]<HSD-1080>{193}")),
            "1080 Snowboarding (E) [!]");
}

TEST(CatalogueTally, ParsesBothColumnsAndStartsEmpty) {
  CatalogueTally tally;
  BuildCatalogueTally(Catalogue::BuiltIn(), &tally);
  ASSERT_EQ(static_cast<int>(tally.size()), Catalogue::BuiltIn().RowCount());
  int row = RowOf("9204cc62 6ba0cd54 1080 Snowboarding (E) [b1]");
  // The parsed values match the row's two columns, and both counters start at zero.
  EXPECT_EQ(tally[row].crcBigEndian, 0x9204cc62u);
  EXPECT_EQ(tally[row].crcByteSwapped, 0x6ba0cd54u);
  EXPECT_EQ(tally[row].haveCount, 0);
  EXPECT_EQ(tally[row].sessionCount, 0);
  EXPECT_TRUE(Catalogue::BuiltIn().IsKnownCrc(0x9204cc62u));
  EXPECT_TRUE(Catalogue::BuiltIn().IsKnownCrc(0x6ba0cd54u));
  EXPECT_FALSE(Catalogue::BuiltIn().IsKnownCrc(0x12345678u));

  // Starting one below the limit, the second call shows the hold at 127.
  int8_t count = 126;
  CountCopy(&count);
  CountCopy(&count);
  EXPECT_EQ(count, 127);  // held at the top instead of wrapping to a negative count
}

}  // namespace
}  // namespace vorn
