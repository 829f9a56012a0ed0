// The catalogue audit over the built-in table, and the bracket check on made-up names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ident/catalogue.h"
#include "rename/catalogue_tools.h"
#include "rename/group_table.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::CapturedStream;
using testing::ReadFile;
using testing::TempDir;
using testing::TestContext;

class AuditFixture : public ::testing::Test {
 protected:
  AuditFixture() { tc->programDirectory = dir.windowsPath() + "\\"; }
  void WriteConfig(const std::string& text) { dir.Write("VornInfo.cfg", text); }
  // The start-up load followed by the audit, as a run does them.
  std::string RunAudit() {
    LoadGroupTable(tc.ctx());
    CatalogueAudit(tc.ctx());
    return tc.out();
  }

  TempDir dir;
  TestContext tc;
};

TEST_F(AuditFixture, MissingConfigIsReportedTwiceThenNoEntries) {
  const std::string cannotOpen =
      "Cannot open " + tc->programDirectory + "VornInfo.cfg Using Defaults\n";
  // Every name of the table pairs its brackets, so nothing comes before the heading.
  EXPECT_EQ(RunAudit(), cannotOpen + "Unmatched listings in VornInfo.cfg\n" + cannotOpen +
                            "VornInfo.cfg not found or no entries for [N64]\n \n");
}

TEST_F(AuditFixture, FirstPatternStartingWithColonMeansNoEntries) {
  WriteConfig("[N64]\n:Dir\n*:Others\n");
  EXPECT_EQ(RunAudit(),
            "Unmatched listings in VornInfo.cfg\n"
            "VornInfo.cfg not found or no entries for [N64]\n \n");
}

TEST_F(AuditFixture, SampleConfigEndingInLoneStarLeavesNoneUnmatched) {
  WriteConfig(ReadFile(std::string(VORN_TESTDATA_DIR) + "/VornInfo-sample.cfg"));
  EXPECT_EQ(RunAudit(), "Unmatched listings in VornInfo.cfg\n[None found]\n \n");
}

TEST_F(AuditFixture, UnmatchedRowsArePrintedWithLabelParts) {
  // Takes every row but one; the label text cannot be matched, so that row stays unmatched
  // and is printed with its label and number parts.
  WriteConfig(
      "[N64]\n"
      "*ABCDEFGHIJKLMNOPQRSTUVWXY0123456789:Main\n"
      "HS-Z2J:Label\n"
      "Toki:Z\nZhipian:Z\nZu:Z\nZool:Z\nZZ:Z\nZelda Boot:Z\n"
      "[!]*Kamen (J):Z\n");
  EXPECT_EQ(RunAudit(),
            "Unmatched listings in VornInfo.cfg\n"
            "Zelda no Densetsu - Mujura no Kamen (J) [o1]<HS-Z2J>{---}\n \n");
}

TEST_F(AuditFixture, LongNamesListedAboveSixtyOneCharacters) {
  WriteConfig("[N64]\n*:All\n");
  tc->options.audit2 = 1;
  std::string out = RunAudit();
  std::string expected;
  int longNames = 0;
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row) {
    std::string name = Catalogue::BuiltIn().DisplayName(row);
    if (name.size() <= 61) continue;
    ++longNames;
    expected += "Long: [" + std::to_string(name.size()) + "] " + name + "\n";
  }
  ASSERT_GT(longNames, 0);
  EXPECT_EQ(out, expected + "Unmatched listings in VornInfo.cfg\n[None found]\n \n");
}

TEST_F(AuditFixture, PartsVariantsPrintEveryBracketedPart) {
  WriteConfig("[N64]\n*:All\n");
  tc->options.audit3 = 1;
  tc->options.audit4 = 1;
  std::string out = RunAudit();
  // Row 0 is "007 - The World Is Not Enough (E) (M3) (Beta) [!]".
  EXPECT_EQ(out.substr(0, 20), "(E)\n(M3)\n(Beta)\n[!]\n");
  size_t heading = out.find("Unmatched listings");
  ASSERT_NE(heading, std::string::npos);
  // Each part sits on its own line, opened and closed by its own bracket.
  size_t start = 0;
  while (start < heading) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start, end - start);
    ASSERT_GE(line.size(), 2u) << line;
    EXPECT_TRUE((line.front() == '(' && line.back() == ')') ||
                (line.front() == '[' && line.back() == ']'))
        << line;
    start = end + 1;
  }
}

struct BracketCase {
  std::string name;
  bool parens;
  bool square;
  std::string out;
};

TEST(AuditBracketsTest, WalksParenthesesAndSquareBracketsApart) {
  const std::vector<BracketCase> cases = {
      {"Game (U) [!]", false, false, ""},
      {"Game (U) [!]", true, false, "(U)\n"},
      {"Game (U) [!]", false, true, "[!]\n"},
      {"Game (U) [!] (M3)", true, true, "(U)\n[!]\n(M3)\n"},
      // Nested parts print the inner text within the outer one; a line end after each ')'.
      {"Game (A (B) C) x", true, false, "(A (B)\n C)\n"},
      // A ')' before any '(' drops the depth below zero: a line end at once, then the rest
      // of the name is printed until the depth is back at zero.
      {"Game ) X", true, false, "\n Xunmatched () Game ) X\n"},
      {"Game ) X", false, false, "unmatched () Game ) X\n"},
      {"Game) (U", false, false, ""},
      {"Game (U", false, false, "unmatched () Game (U\n"},
      {"Game [b1", false, true, "[b1unmatched [] Game [b1\n"},
      {"Game ] [U", false, false, ""},
      {"Game (U [b1", false, false, "unmatched () Game (U [b1\nunmatched [] Game (U [b1\n"},
      {"100% (%s)", false, false, ""},
      {"100% (%s", false, false, "unmatched () 100% (%s\n"},
  };
  for (const BracketCase& c : cases) {
    SCOPED_TRACE(c.name);
    CapturedStream out;
    AuditNameBrackets(c.name, c.parens, c.square, out.file());
    EXPECT_EQ(out.str(), c.out);
  }
}

}  // namespace
}  // namespace vorn
