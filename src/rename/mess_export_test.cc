// The MESS CRC file export: the whole stream, and the name, year and status rules of one row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ident/catalogue.h"
#include "rename/catalogue_tools.h"
#include "support/test_context.h"
#include "vorn_version.h"

namespace vorn {
namespace {

using testing::TestContext;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(MessExportTest, HeaderThenTwoLinesPerRow) {
  TestContext tc;
  MessCrcExport(tc.ctx());
  std::string out = tc.out();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 5u + 2u * Catalogue::BuiltIn().RowCount());
  EXPECT_EQ(lines[0],
            "# This MESS CRC file was generated from Brannock's Vorn databases "
            "(" VORN_VERSION_TEXT ")");
  EXPECT_EQ(lines[1], "# Please keep this notice intact if editing this file");
  EXPECT_EQ(lines[2], "# crc= Game Name | Year | Manufacturer | Emulation Status");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "[n64]");
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row) {
    const char* text = Catalogue::BuiltIn().Row(row);
    EXPECT_EQ(lines[5 + 2 * row].substr(0, 10), std::string(text, 8) + "= ");
    EXPECT_EQ(lines[6 + 2 * row].substr(0, 10), std::string(text + 9, 8) + "= ");
  }
  // Rows 6 to 8: "1080 Snowboarding (E)" with [!] and label and number parts, with [b1], and
  // with [b1][f2] (NTSC).
  std::vector<std::string> snowboarding(lines.begin() + 5 + 12, lines.begin() + 5 + 18);
  std::vector<std::string> expected = {
      "75a21679= 1080 Snowboarding (E) [!] |  | | ",
      "b0256101= 1080 Snowboarding (E) [!] |  | | ",
      "9204cc62= 1080 Snowboarding (E) |  | | Known Bad Dump",
      "6ba0cd54= 1080 Snowboarding (E) |  | | Known Bad Dump",
      "933a9d1b= 1080 Snowboarding (E)[f2] (NTSC) |  | | Known Bad Dump",
      "41122c96= 1080 Snowboarding (E)[f2] (NTSC) |  | | Known Bad Dump",
  };
  EXPECT_EQ(snowboarding, expected);
}

TEST(MessExportTest, KeepNamesLeavesTheBadDumpFlag) {
  TestContext tc;
  tc->options.messKeepNames = 1;
  MessCrcExport(tc.ctx());
  std::vector<std::string> lines = Lines(tc.out());
  ASSERT_EQ(lines.size(), 5u + 2u * Catalogue::BuiltIn().RowCount());
  EXPECT_EQ(lines[5 + 16], "933a9d1b= 1080 Snowboarding (E) [b1][f2] (NTSC) |  | | Known Bad Dump");
  EXPECT_EQ(lines[5 + 12], "75a21679= 1080 Snowboarding (E) [!] |  | | ");
}

struct EntryCase {
  std::string name;  // made-up name after the two checksum columns
  bool keepNames;
  std::string gameName;
  std::string year;
  std::string status;
};

TEST(MessExportTest, NameYearAndStatusOfMadeUpRows) {
  const std::vector<EntryCase> cases = {
      {"Game (U) [!]", false, "Game (U) [!]", "", ""},
      // Year groups of four and of seven characters; the space before them goes too.
      {"Game (1999) (U)", false, "Game (U)", "1999", ""},
      {"Game (1999-12) (U)", false, "Game (U)", "1999-12", ""},
      {"Game (U) (2001)", false, "Game (U)", "2001", ""},
      {"Game (2003) (U)", false, "Game (2003) (U)", "", ""},
      // Only the first "(19" is looked at, and only "(2000)" to "(2002)" when there is none.
      {"Game (1998) (1999)", false, "Game (1999)", "1998", ""},
      {"Game (1999 Proto) (2000)", false, "Game (1999 Proto) (2000)", "", ""},
      {"Game (19", false, "Game (19", "", ""},
      // A year group at the start goes with the space after it.
      {"(1999) Game", false, "Game", "1999", ""},
      {"(1999)", false, "", "1999", ""},
      {"Game (1999) (U)", true, "Game (1999) (U)", "", ""},
      // The bad-dump flag goes with the space before it.
      {"Game (1999) [b1] (U)", false, "Game (U)", "1999", "Known Bad Dump"},
      {"Game (U)[b2][o1]", false, "Game (U)[o1]", "", "Known Bad Dump"},
      {"[b1] Game", false, " Game", "", "Known Bad Dump"},
      // An unclosed flag runs to the end of the name.
      {"Game (U) [b1", false, "Game (U)", "", "Known Bad Dump"},
      {"Game (U) [b1", true, "Game (U) [b1", "", "Known Bad Dump"},
      // A brace part gives the status and ends the name; an unclosed one runs to the end.
      {"Game (U) {Imperfect}", false, "Game (U) ", "", "Imperfect"},
      {"Game (U){Good", false, "Game (U)", "", "Good"},
      {"Game [b1] {Imperfect}", false, "Game {Imperfect}", "", "Known Bad Dump"},
      // Everything from the label on is dropped, braces after it included.
      {"Game (U) [!]<LBL>{123}", false, "Game (U) [!]", "", ""},
      {"Game <L>[b1]", false, "Game ", "", ""},
      {"100% (%s)", false, "100% (%s)", "", ""},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tail = " | " + c.year + " | | " + c.status + "\n";
    EXPECT_EQ(FormatMessEntry("0123abcd 89abcdef " + c.name, c.keepNames),
              "0123abcd= " + c.gameName + tail + "89abcdef= " + c.gameName + tail);
  }
}

TEST(MessExportTest, ShortRowTextDoesNotReadPastItsEnd) {
  EXPECT_EQ(FormatMessEntry("0123abcd 89abcdef ", false),
            "0123abcd=  |  | | \n89abcdef=  |  | | \n");
  EXPECT_EQ(FormatMessEntry("0123", false), "0123=  |  | | \n=  |  | | \n");
}

}  // namespace
}  // namespace vorn
