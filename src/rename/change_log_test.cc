// The change log: entry forms, the "changesnew" test, quiet runs and the lazily opened file.
#include "rename/change_log.h"

#include <gtest/gtest.h>

#include <string>

#include "core/output_files.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::TempDir;
using testing::TestContext;

// A start directory in a fresh temporary folder; the log lands there as N64Log.txt.
class ChangeLogTest : public ::testing::Test {
 protected:
  ChangeLogTest() {
    t->startDirectory = dir.windowsPath();
    t->programDirectory = dir.windowsPath() + "\\bin\\";
    t->options.logChanges = 1;
  }
  // Closes the log as the run flow does and returns what it holds ("" when never created).
  std::string LogText() {
    CloseLogs(t.ctx());
    return dir.Exists("N64Log.txt") ? dir.ReadText("N64Log.txt") : "";
  }

  TempDir dir;
  TestContext t;
};

TEST_F(ChangeLogTest, EveryCallIsLoggedNewNameFirst) {
  LogChange(t.ctx(), "Super Mario 64 (U) [!].z64", "Super Mario 64 (U) [!]");  // already named
  LogChange(t.ctx(), "MARIO.V64", "Super Mario 64 (U) [!]");
  LogChange(t.ctx(), "mario.v1.rom", "Super Mario 64 (U) [!]");  // cut at the last dot only
  LogChange(t.ctx(), "mario", "Super Mario 64 (U) [!]");         // no extension
  LogChange(t.ctx(), ".mario", "Super Mario 64 (U) [!]");        // a leading dot does not cut
  const std::string expected =
      "N: \"Super Mario 64 (U) [!]\"  O: \"Super Mario 64 (U) [!]\"\n"
      "N: \"Super Mario 64 (U) [!]\"  O: \"MARIO\"\n"
      "N: \"Super Mario 64 (U) [!]\"  O: \"mario.v1\"\n"
      "N: \"Super Mario 64 (U) [!]\"  O: \"mario\"\n"
      "N: \"Super Mario 64 (U) [!]\"  O: \".mario\"\n";
  EXPECT_EQ(t.out(), expected);
  EXPECT_EQ(LogText(), expected);
}

TEST_F(ChangeLogTest, DashSuffixPutsTheOldNameFirst) {
  t->options.logOldFirst = 1;
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  const std::string expected = "O: \"mario\"  N: \"Super Mario 64 (U) [!]\"\n";
  EXPECT_EQ(t.out(), expected);
  EXPECT_EQ(LogText(), expected);
}

TEST_F(ChangeLogTest, SeparatorRuleShapesTheNewName) {
  t->options.separatorSet = 1;
  t->options.separatorChar = '_';
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  EXPECT_EQ(t.out(), "N: \"Super_Mario_64_(U)_[!]\"  O: \"mario\"\n");
}

TEST(ChangeLogNew, LogsOnlyNamesThatDifferAfterTheSeparatorRule) {
  struct Case {
    const char* what;
    int separatorSet;
    int noSeparator;
    char separatorChar;
    std::string foundName;
    std::string displayName;
    std::string expected;  // screen output; "" when not logged
  };
  const Case cases[] = {
      {"already named", 0, 0, ' ', "Super Mario 64 (U) [!].z64", "Super Mario 64 (U) [!]", ""},
      {"extension differs only", 0, 0, ' ', "Super Mario 64 (U) [!].V64", "Super Mario 64 (U) [!]",
       ""},
      {"no extension at all", 0, 0, ' ', "Super Mario 64 (U) [!]", "Super Mario 64 (U) [!]", ""},
      {"case differs", 0, 0, ' ', "super mario 64 (u) [!].z64", "Super Mario 64 (U) [!]",
       "N: \"Super Mario 64 (U) [!]\"  O: \"super mario 64 (u) [!]\"\n"},
      {"sep_: replaced name matches", 1, 0, '_', "Super_Mario_64_(U)_[!].z64",
       "Super Mario 64 (U) [!]", ""},
      {"sep_: name with spaces differs", 1, 0, '_', "Super Mario 64 (U) [!].z64",
       "Super Mario 64 (U) [!]", "N: \"Super_Mario_64_(U)_[!]\"  O: \"Super Mario 64 (U) [!]\"\n"},
      {"nosep: matches", 1, 1, ' ', "SuperMario64(U)[!].n64", "Super Mario 64 (U) [!]", ""},
      // A dot inside the catalogue name: without an extension the name is cut there.
      {"dot in the name", 0, 0, ' ', "Dr. Mario 64 (U) [!].z64", "Dr. Mario 64 (U) [!]", ""},
      {"dot in the name, no extension", 0, 0, ' ', "Dr. Mario 64 (U) [!]", "Dr. Mario 64 (U) [!]",
       "N: \"Dr. Mario 64 (U) [!]\"  O: \"Dr\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TestContext t;
    t->startDirectory = dir.windowsPath();
    t->options.logChanges = 1;
    t->options.logEveryChange = 0;
    t->options.separatorSet = c.separatorSet;
    t->options.noSeparator = c.noSeparator;
    t->options.separatorChar = c.separatorChar;
    LogChange(t.ctx(), c.foundName, c.displayName);
    EXPECT_EQ(t.out(), c.expected);
    CloseLogs(t.ctx());
    // A run that logs nothing creates no file.
    EXPECT_EQ(dir.Exists("N64Log.txt") ? dir.ReadText("N64Log.txt") : "(none)",
              c.expected.empty() ? "(none)" : c.expected);
  }
}

TEST_F(ChangeLogTest, NothingWithoutAChangesKeyword) {
  t->options.logChanges = 0;
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  EXPECT_EQ(t.out(), "");
  EXPECT_EQ(t->changeLogFile, nullptr);
  EXPECT_FALSE(dir.Exists("N64Log.txt"));
}

TEST_F(ChangeLogTest, QuietStillWritesTheFile) {
  t->options.quietMode = 1;
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  LogChange(t.ctx(), "zelda.z64", "Legend of Zelda, The - Ocarina of Time (U) (V1.0) [!]");
  EXPECT_EQ(t.out(), "");
  EXPECT_EQ(LogText(),
            "N: \"Super Mario 64 (U) [!]\"  O: \"mario\"\n"
            "N: \"Legend of Zelda, The - Ocarina of Time (U) (V1.0) [!]\"  O: \"zelda\"\n");
}

TEST_F(ChangeLogTest, AppendsToWhatEarlierRunsWrote) {
  dir.WriteText("N64Log.txt", "N: \"Earlier\"  O: \"earlier\"\n");
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  std::FILE* opened = t->changeLogFile;
  LogChange(t.ctx(), "mario2.z64", "Super Mario 64 (U) [!]");
  EXPECT_EQ(t->changeLogFile, opened);  // kept open for the run, not reopened per entry
  EXPECT_EQ(LogText(),
            "N: \"Earlier\"  O: \"earlier\"\n"
            "N: \"Super Mario 64 (U) [!]\"  O: \"mario\"\n"
            "N: \"Super Mario 64 (U) [!]\"  O: \"mario2\"\n");
}

TEST_F(ChangeLogTest, UnopenableLogStillShowsEntriesAndIsRetried) {
  // Neither the start directory nor the fallback folder exists (or, where that is fixed, takes
  // the log).
  t->startDirectory = dir.windowsPath() + "\\gone";
  t->programDirectory = dir.windowsPath() + "\\nobin\\";
  testing::BlockedFixedFallback blocked({"N64Log.txt"});
  LogChange(t.ctx(), "mario.z64", "Super Mario 64 (U) [!]");
  EXPECT_EQ(t->changeLogFile, nullptr);
  EXPECT_EQ(t.out(), "N: \"Super Mario 64 (U) [!]\"  O: \"mario\"\n");

  // Once the folder is there, the next entry opens the file.
  dir.MakeDir("gone");
  LogChange(t.ctx(), "zelda.z64", "Super Mario 64 (U) [!]");
  EXPECT_EQ(t.out(),
            "N: \"Super Mario 64 (U) [!]\"  O: \"mario\"\n"
            "N: \"Super Mario 64 (U) [!]\"  O: \"zelda\"\n");
  CloseLogs(t.ctx());
  EXPECT_EQ(dir.ReadText("gone/N64Log.txt"), "N: \"Super Mario 64 (U) [!]\"  O: \"zelda\"\n");
}

}  // namespace
}  // namespace vorn
