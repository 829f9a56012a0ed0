// Loading VornInfo.cfg and matching names against its rules.
#include "rename/group_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ident/catalogue.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::TestContext;

// Holds the four GroupRule fields that the tests check, with defaulted equality, so a whole list
// of stored rules can be compared in one EXPECT_EQ against a brace-initialised literal.
struct RuleFields {
  std::string pattern;
  std::string directory;
  std::string extension;
  int reportMissing;
  bool operator==(const RuleFields&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages; the
// order pattern, directory, extension, flag matches the order of the expected literals.
void PrintTo(const RuleFields& r, std::ostream* os) {
  *os << "{\"" << r.pattern << "\", \"" << r.directory << "\", \"" << r.extension << "\", "
      << r.reportMissing << "}";
}

// The stored rules up to the first free entry (an entry with an empty pattern counts as
// stored when a directory was set).
std::vector<RuleFields> StoredRules(const GroupTable& table) {
  // Copies rules in table order and stops at the first free entry, so the vector's length is the
  // number of rules the loader stored.
  std::vector<RuleFields> rules;
  for (const GroupRule& r : table.rules) {
    // LoadGroupTable resets every rule to GroupRule{} first, and ParsePatternLine always leaves a
    // directory ending in a backslash (at least "\\"). So a parsed line never looks free, even one
    // like ":Dir" whose pattern is empty.
    if (r.pattern.empty() && r.directory.empty()) break;
    rules.push_back({r.pattern, r.directory, r.extension, r.reportMissing});
  }
  return rules;
}

// A program directory in a fresh temporary folder, optionally holding VornInfo.cfg.
class GroupTableFixture : public ::testing::Test {
 protected:
  // The failed-open test expects the message to name exactly programDirectory + "VornInfo.cfg", so
  // the trailing backslash here is part of the expected path.
  GroupTableFixture() { tc->programDirectory = dir.windowsPath() + "\\"; }
  void WriteConfig(const std::string& text) { dir.Write("VornInfo.cfg", text); }
  std::string ConfigPath() { return tc->programDirectory + "VornInfo.cfg"; }

  TempDir dir;
  TestContext tc;
};

// Besides six rules in file order, the sample must load without a single message: any "Cannot
// interpret" line in tc.out() fails the first check.
TEST_F(GroupTableFixture, SampleFileGivesSixRulesAndItsExtensions) {
  // The example grouping file of the program's documentation, copied verbatim.
  WriteConfig(ReadFile(std::string(VORN_TESTDATA_DIR) + "/VornInfo-sample.cfg"));
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc.out(), "");
  EXPECT_TRUE(tc->groups.loaded);
  EXPECT_EQ(tc->groups.romExtensionList, ".v64.z64.n64.rom");
  std::vector<RuleFields> expected = {
      {"*0123456789", "Numbers\\", "", 1},  {"(PD)", "Public Domain\\", "", 0},
      {"[b", "Bad Dumps\\Bad\\", "v64", 1}, {"Mario*(U)", "Mario\\USA\\", "", 1},
      {"*ABCDEFGHIJKLM", "A-M\\", "", 1},   {"*", "Others\\", "", 1},
  };
  EXPECT_EQ(StoredRules(tc->groups), expected);
}

struct FormatCase {
  const char* what;
  std::string file;
  std::vector<RuleFields> rules;
  std::string extensions;  // expected RomExtensionList
  std::string out;         // expected messages
};

// Worked example from the cases: "A:D;;n" gives rest "D;;n" and after ";n"; the second ';' is at 0
// and is followed by 'n', so reportMissing becomes 0 and the extension is empty. "B:D;N" has no
// second ';', so "N" is the extension. "EXT=" with no value gets a dot prepended, giving ".".
TEST_F(GroupTableFixture, FileFormatCases) {
  const std::string kDefault = kDefaultRomExtensions;
  const std::vector<FormatCase> cases = {
      {"no [N64] section: nothing is read, nothing reported",
       "# only\nP:Dir\nEXT=.abc\nfoo\n",
       {},
       kDefault,
       ""},
      {"section name is case-sensitive", "[n64]\nP:Dir\n", {}, kDefault, ""},
      {"EXT= with nothing after it", "[N64]\nEXT=\n", {}, ".", ""},
      {"EXT= without a dot gets one; a later EXT= replaces",
       "[N64]\nEXT=.a\nEXT=v64.z64\n",
       {},
       ".v64.z64",
       ""},
      {"EXT= is cut at a control character", "[N64]\nEXT=.v64\t.z64\n", {}, ".v64", ""},
      {"KEY= and EXT= never become patterns", "[N64]\nKEY=a:b\nEXT=.x:y\n", {}, ".x:y", ""},
      {"pattern starting with ':' stores an empty pattern",
       "[N64]\n:Dir\n*:All\n",
       {{"", "Dir\\", "", 1}, {"*", "All\\", "", 1}},
       kDefault,
       ""},
      {"';;n' clears reportMissing, ';N' is an extension",
       "[N64]\nA:D;;n\nB:D;N\nC:D;;Nope\n",
       {{"A", "D\\", "", 0}, {"B", "D\\", "N", 1}, {"C", "D\\", "", 0}},
       kDefault,
       ""},
      {"extension of five kept, of six dropped",
       "[N64]\nA:D;abcde\nB:D;abcdef;n\n",
       {{"A", "D\\", "abcde", 1}, {"B", "D\\", "", 0}},
       kDefault,
       ""},
      {"empty and backslash-ended directories",
       "[N64]\nA:\nB:x\\y\\\nC:;v64\n",
       {{"A", "\\", "", 1}, {"B", "x\\y\\", "", 1}, {"C", "\\", "v64", 1}},
       kDefault,
       ""},
      {"pattern keeps spaces; only the first ':' splits",
       "[N64]\n Mario :A:B\n",
       {{" Mario ", "A:B\\", "", 1}},
       kDefault,
       ""},
      {"text after ':' cut at a control byte or a high byte",
       "[N64]\nA:Dir\t;v64\nB:Caf\xe9;v64\n",
       {{"A", "Dir\\", "", 1}, {"B", "Caf\\", "", 1}},
       kDefault,
       ""},
      {"a header line ends the section",
       "[N64]\nA:D\n[SNES]\nB:D\nEXT=.x\n",
       {{"A", "D\\", "", 1}},
       kDefault,
       ""},
      {"a header beginning with [N64] keeps it open",
       "[N64]\n[N64] again]\nA:D\n",
       {{"A", "D\\", "", 1}},
       kDefault,
       ""},
      {"a later [N64] line reopens the section",
       "[N64]\n[X]\nA:D\n[N64]\nB:D\n",
       {{"B", "D\\", "", 1}},
       kDefault,
       ""},
      {"a '[' line with ':' is a pattern",
       "[N64]\n[b:Bad\n[x]:y\n",
       {{"[b", "Bad\\", "", 1}, {"[x]", "y\\", "", 1}},
       kDefault,
       ""},
      {"short lines and comments are skipped",
       "[N64]\nx\n# no:rule\nA:D\n",
       {{"A", "D\\", "", 1}},
       kDefault,
       ""},
      {"uninterpretable lines echoed with their line end",
       "[N64]\nhello\nab\n[N64\n",
       {},
       kDefault,
       "Cannot interpret \"hello\n\"\nCannot interpret \"ab\n\"\n"
       "Cannot interpret \"[N64\n\"\n"},
      {"a % in an echoed line is printed as it is",
       "[N64]\n100%s%n\n",
       {},
       kDefault,
       "Cannot interpret \"100%s%n\n\"\n"},
  };
  // Each case gets a fresh TestContext, because a table already marked loaded would make
  // LoadGroupTable return at once. The one config file is overwritten before every load.
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext local;
    local->programDirectory = tc->programDirectory;
    WriteConfig(c.file);
    LoadGroupTable(local.ctx());
    EXPECT_TRUE(local->groups.loaded);
    EXPECT_EQ(StoredRules(local->groups), c.rules);
    EXPECT_EQ(local->groups.romExtensionList, c.extensions);
    EXPECT_EQ(local.out(), c.out);
  }
}

// Builds "P0:D0\n", "P1:D1\n" and so on. The patterns are distinct, so a test can tell from
// rules[i].pattern how far reading got.
std::string PatternLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "P" + std::to_string(i) + ":D" + std::to_string(i) + "\n";
  return lines;
}

// Storing the 64th rule prints the limit message and ends reading. The EXT= line, the bad line and
// Q:D after it are never seen: there is no echo and the default extension list stays. The table
// still counts as loaded because the file was opened.
TEST_F(GroupTableFixture, SixtyFourthRuleStopsReading) {
  WriteConfig("[N64]\n" + PatternLines(64) + "EXT=.late\nbad line\nQ:D\n");
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc.out(), "Only 64 patterns allowed!\n");
  EXPECT_EQ(tc->groups.rules[63].pattern, "P63");
  EXPECT_EQ(tc->groups.romExtensionList, kDefaultRomExtensions);
  EXPECT_TRUE(tc->groups.loaded);
}

// One rule fewer leaves room, so reading reaches the EXT= line after the patterns and its list
// replaces the default.
TEST_F(GroupTableFixture, SixtyThreeRulesReadToTheEnd) {
  WriteConfig("[N64]\n" + PatternLines(63) + "EXT=.late\n");
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc.out(), "");
  EXPECT_EQ(tc->groups.rules[62].pattern, "P62");
  EXPECT_EQ(tc->groups.romExtensionList, ".late");
}

// Traces: the 150-x pattern is cut to 99. "P:" followed by 150 x's has its directory cut to 99;
// that does not end in a backslash, so it becomes 98 x's plus one. For Q, the first 99 characters
// already end with the backslash, so they are kept and the 20 z's are dropped.
TEST_F(GroupTableFixture, OverlongPatternAndDirectoryAreTruncated) {
  const std::string longText(150, 'x');
  WriteConfig("[N64]\nA:D\n" + longText + ":Dir;v64\nP:" + longText + ";v64;n\n" +
              "Q:" + std::string(98, 'y') + "\\" + std::string(20, 'z') + "\nB:E\n");
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc.out(), "");
  std::vector<RuleFields> expected = {
      {"A", "D\\", "", 1},
      {std::string(99, 'x'), "Dir\\", "v64", 1},
      {"P", std::string(98, 'x') + "\\", "v64", 0},
      {"Q", std::string(98, 'y') + "\\", "", 1},
      {"B", "E\\", "", 1},
  };
  EXPECT_EQ(StoredRules(tc->groups), expected);
}

// The 200-byte buffer returns "P:" plus 197 a's (199 characters) with no line end, then "tail:T\n"
// as a line of its own. The 199 b's have no ':' and are echoed without a line end. The "\n" that
// follows them is under 3 characters and is skipped. The c's split the same way, leaving "rest\n"
// to be echoed with its line end.
TEST_F(GroupTableFixture, LinesOfMoreThan199CharactersAreSplit) {
  // 199 characters are read; the rest of the line is read as a line of its own.
  const std::string first = "P:" + std::string(197, 'a');  // 199 characters
  WriteConfig("[N64]\n" + first + "tail:T\n" + std::string(199, 'b') + "\n" +
              std::string(199, 'c') + "rest\n");
  LoadGroupTable(tc.ctx());
  std::vector<RuleFields> expected = {
      {"P", std::string(98, 'a') + "\\", "", 1},
      {"tail", "T\\", "", 1},
  };
  EXPECT_EQ(StoredRules(tc->groups), expected);
  // The line end of the 'b' line comes alone and is skipped as a short line.
  EXPECT_EQ(tc.out(), "Cannot interpret \"" + std::string(199, 'b') + "\"\n" +
                          "Cannot interpret \"" + std::string(199, 'c') + "\"\n" +
                          "Cannot interpret \"rest\n\"\n");
}

// The fixed seed makes every round reproducible. Odd rounds start with an [N64] header, so the
// random bytes reach the rule and EXT= parsing as well as the section search.
TEST_F(GroupTableFixture, BinaryFileDoesNotBreakTheLoader) {
  // Only the loader's invariants are checked, not the contents: the file is loaded, the extension
  // list is non-empty and within its width, and each field stays within its width.
  std::mt19937 random(64);
  for (int round = 0; round < 20; ++round) {
    std::string bytes = round % 2 ? "[N64]\n" : "";
    for (int i = 0; i < 4000; ++i)
      bytes.push_back(static_cast<char>(random() % 256));
    WriteConfig(bytes);
    TestContext local;
    local->programDirectory = tc->programDirectory;
    LoadGroupTable(local.ctx());
    EXPECT_TRUE(local->groups.loaded);
    EXPECT_FALSE(local->groups.romExtensionList.empty());
    EXPECT_LE(local->groups.romExtensionList.size(), kExtensionListLength);
    for (const GroupRule& r : local->groups.rules) {
      EXPECT_LE(r.pattern.size(), kGroupFieldLength);
      EXPECT_LE(r.directory.size(), kGroupFieldLength);
      EXPECT_LE(r.extension.size(), kGroupExtensionLength);
    }
  }
}

// The second call returns at once because loaded is set, so rule B and ".x" are never read. The
// first file had no EXT= line, so the default list remains.
TEST_F(GroupTableFixture, SecondLoadAfterSuccessDoesNothing) {
  WriteConfig("[N64]\nA:D\n");
  LoadGroupTable(tc.ctx());
  WriteConfig("[N64]\nB:E\nEXT=.x\n");
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc->groups.rules[0].pattern, "A");
  EXPECT_EQ(tc->groups.romExtensionList, kDefaultRomExtensions);
}

// A failed open leaves loaded false, so each call retries and prints the message again; two calls
// give two messages. The third call finds the file, loads it and adds nothing to the output.
TEST_F(GroupTableFixture, FailedOpenIsRetriedAndReportedEachTime) {
  const std::string message = "Cannot open " + ConfigPath() + " Using Defaults\n";
  LoadGroupTable(tc.ctx());
  EXPECT_FALSE(tc->groups.loaded);
  EXPECT_EQ(tc->groups.rules[0].pattern, "");
  EXPECT_EQ(tc->groups.romExtensionList, kDefaultRomExtensions);
  LoadGroupTable(tc.ctx());
  EXPECT_EQ(tc.out(), message + message);
  WriteConfig("[N64]\nA:D\n");
  LoadGroupTable(tc.ctx());
  EXPECT_TRUE(tc->groups.loaded);
  EXPECT_EQ(tc->groups.rules[0].pattern, "A");
  EXPECT_EQ(tc.out(), message + message);
}

// The patterns are written into rules 0, 1, … in order; the remaining rules keep empty patterns,
// which end the match walk.
struct MatchCase {
  std::vector<std::string> patterns;
  std::string name;
  int expected;
};

// Worked cases: "*abc" against "xa" compares only the upper-cased 'X', so -1. "Mario*ario" splits
// into "Mario" and "ario", both found in "Mario", so 0. A lone "*" is one character long, so it is
// split into two empty pieces rather than read as a set, and it matches even "".
TEST(MatchGroupTest, MatchesDisplayNamesAgainstRules) {
  const std::vector<MatchCase> cases = {
      // First-character sets, compared upper-cased on both sides.
      {{"*abc"}, "apple (U)", 0},
      {{"*abc"}, "Banana (E)", 0},
      {{"*ABC"}, "cherry", 0},
      {{"*abc"}, "Dog", -1},
      {{"*0123456789"}, "1080 Snowboarding", 0},
      {{"*a"}, "", -1},
      {{"*abc"}, "xa", -1},  // only the first character counts
      // Pieces: case-sensitive substrings, any order, may overlap.
      {{"Mario*(U)"}, "Super Mario 64 (U) [!]", 0},
      {{"(U)*Mario"}, "Super Mario 64 (U) [!]", 0},
      {{"Mario*ario"}, "Mario", 0},
      {{"Mario*(U)"}, "Super Mario 64 (E)", -1},
      {{"mario"}, "Super Mario 64", -1},
      {{"[!]"}, "Game (U) [!]", 0},
      {{"Mario**"}, "Mario", 0},
      {{"Mario*"}, "Mari", -1},
      {{"*"}, "anything", 0},
      {{"*"}, "", 0},
      // The first rule that matches wins; an empty pattern ends the walk.
      {{"Zelda", "*", "Mario"}, "Mario", 1},
      {{"Zelda", "", "*"}, "Mario", -1},
      {{"", "*"}, "Mario", -1},
      {{}, "Mario", -1},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name + " / " + (c.patterns.empty() ? "" : c.patterns[0]));
    GroupTable table;
    for (size_t i = 0; i < c.patterns.size(); ++i)
      table.rules[i].pattern = c.patterns[i];
    EXPECT_EQ(MatchGroupName(table, c.name), c.expected);
  }
}

// With every pattern non-empty, the walk never stops early and reaches index 63. "Zelda" runs off
// the end of the loop and gets -1.
TEST(MatchGroupTest, AllSixtyFourRulesAreTried) {
  GroupTable table;
  for (GroupRule& r : table.rules)
    r.pattern = "nothing";
  table.rules[63].pattern = "Mario";
  EXPECT_EQ(MatchGroupName(table, "Mario"), 63);
  EXPECT_EQ(MatchGroupName(table, "Zelda"), -1);
}

// Matching uses DisplayName, not RowName. The first three patterns occur only in the raw row's
// "<…>" and "{…}" parts and do not match, so the display name lacks those parts, while "(E) [!]"
// matches at rule 3.
TEST(MatchGroupTest, RowIsMatchedOnItsDisplayName) {
  // Row 6 is "1080 Snowboarding (E) [!]<HSD-1080>{193}".
  ASSERT_EQ(Catalogue::BuiltIn().RowName(6), "1080 Snowboarding (E) [!]<HSD-1080>{193}");
  GroupTable table;
  table.rules[0].pattern = "HSD";
  table.rules[1].pattern = "193";
  table.rules[2].pattern = "<";
  EXPECT_EQ(MatchGroup(table, Catalogue::BuiltIn(), 6), -1);
  table.rules[3].pattern = "(E) [!]";
  EXPECT_EQ(MatchGroup(table, Catalogue::BuiltIn(), 6), 3);
}

}  // namespace
}  // namespace vorn
