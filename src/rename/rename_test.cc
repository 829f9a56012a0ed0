// The rename step on a real folder: the rename, group and duplicates folders, in-place parking
// and the second pass, list runs, failures to create folders, and the numbered names.
#include "rename/rename.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/output_files.h"
#include "core/run_context.h"
#include "ident/catalogue.h"
#include "platform/system.h"
#include "support/synth_image.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;

// The checksum text recognition hands over: the row's first column.

// Two rows with plain names; the second sorts after a lower-case "a".
const std::string kSnow = "1080 Snowboarding (JU) (M2) [!]";
const std::string kEdge = "Twisted Edge - Snowboarding (E) [!]";

TEST(NextTemporaryName, CountsOnInTheLastTwoCharacters) {
  struct Case {
    const char* name;
    const char* next;
  };
  const Case cases[] = {
      {"N64Dupes\\Game.z64", "N64Dupes\\Game.z65"},
      {"Game.z69", "Game.z70"},  // carry into the tens
      {"Game.rom", "Game.ro0"},  // no digits: the units start at 0, the tens stay
      {"Game.ro9", "Game.r10"},  // a carry into a non-digit starts the tens at 1
      {"x9", "10"},              // the whole two-character name is the counter
      {"9x", "90"},              // a digit before a non-digit is kept as the tens
      {"Game.v09", "Game.v10"},
      {"Game.z98", "Game.z99"},
      {"Game", "Gam0"},
  };
  for (const Case& c : cases) {
    TestContext t;
    EXPECT_EQ(NextTemporaryName(t.ctx(), c.name), std::optional<std::string>(c.next)) << c.name;
    EXPECT_EQ(t.out(), "") << c.name;
  }
}

TEST(NextTemporaryName, EndsAtNinetyNine) {
  struct Case {
    const char* start;
    size_t count;
    const char* first;
    const char* tenth;
    const char* last;
  };
  const Case cases[] = {
      {"Game.z64", 35, "Game.z65", "Game.z74", "Game.z99"},
      {"Game.rom", 100, "Game.ro0", "Game.ro9", "Game.r99"},
  };
  for (const Case& c : cases) {
    TestContext t;
    std::vector<std::string> names;
    std::optional<std::string> name = c.start;
    while ((name = NextTemporaryName(t.ctx(), *name)) && names.size() <= 100) {
      names.push_back(*name);
    }
    ASSERT_EQ(names.size(), c.count) << c.start;
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names[9], c.tenth);
    EXPECT_EQ(names.back(), c.last);
    EXPECT_EQ(t.out(), "Out of temp filenames!\n");
  }
  // Names too short to hold a counter give nothing and do not read outside the name.
  TestContext t;
  EXPECT_EQ(NextTemporaryName(t.ctx(), "9"), std::nullopt);
  EXPECT_EQ(NextTemporaryName(t.ctx(), ""), std::nullopt);
}

// A start directory made current, with the tally built and "rename" given.
class RenameTest : public ::testing::Test {
 protected:
  RenameTest() {
    t->startDirectory = dir.windowsPath();
    t->programDirectory = dir.windowsPath() + "\\";
    BuildCatalogueTally(Catalogue::BuiltIn(), &t->tally);
    t->options.renameMode = 1;
  }

  void Rename(int row, const std::string& foundName) {
    RenameIdentifiedFile(t.ctx(), row, foundName);
  }
  const TallyEntry& Tally(int row) { return t->tally[row]; }
  std::string Clash(const std::string& target, const std::string& found) {
    return "File " + target + " already exists (Original: " + found + ")\n";
  }

  TempDir dir;
  ScopedCurrentDir cwd{dir.path()};
  TestContext t;
  const int snow = testing::KnownRow(kSnow);
  const int edge = testing::KnownRow(kEdge);
};

TEST_F(RenameTest, LaterCopiesGoToDuplicatesUnderNumberedNames) {
  dir.Write("a.Z64", "first");
  dir.Write("b.Z64", "second");
  dir.Write("c.Z64", "third");
  Rename(snow, "a.Z64");
  Rename(snow, "b.Z64");
  Rename(snow, "c.Z64");

  // The rename folder gets the extension in lower case; the duplicates folder keeps it as
  // written, and the third copy counts on from it.
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Dupes/", "N64Dupes/" + kSnow + ".Z64",
                                                  "N64Dupes/" + kSnow + ".Z65", "N64Ren/",
                                                  "N64Ren/" + kSnow + ".z64"}));
  EXPECT_EQ(dir.Read("N64Ren/" + kSnow + ".z64"), "first");
  EXPECT_EQ(dir.Read("N64Dupes/" + kSnow + ".Z64"), "second");
  EXPECT_EQ(dir.Read("N64Dupes/" + kSnow + ".Z65"), "third");
  const std::string target = "N64Ren\\" + kSnow + ".z64";
  EXPECT_EQ(t.out(), Clash(target, "b.Z64") + Clash(target, "c.Z64"));
  EXPECT_EQ(t.err(), "");
  EXPECT_EQ(Tally(snow).haveCount, 3);
  EXPECT_EQ(Tally(snow).sessionCount, 3);
}

TEST_F(RenameTest, NameWithoutExtensionGetsNoneInEitherFolder) {
  dir.Write("game", "first");
  Rename(snow, "game");
  dir.Write("game", "second");
  Rename(snow, "game");
  EXPECT_EQ(dir.Read("N64Ren/" + kSnow), "first");
  EXPECT_EQ(dir.Read("N64Dupes/" + kSnow), "second");
  EXPECT_FALSE(dir.Exists("game"));
}

TEST_F(RenameTest, UsedUpNumberedNamesLeaveTheFileWhereItIsButCounted) {
  dir.Write("N64Ren/" + kSnow + ".z64", "held");
  dir.Write("N64Dupes/" + kSnow + ".z64", "held");
  for (int n = 65; n <= 99; ++n)
    dir.Write("N64Dupes/" + kSnow + ".z" + std::to_string(n), "held");
  dir.Write("a.z64", "mine");
  Rename(snow, "a.z64");
  EXPECT_EQ(t.out(), Clash("N64Ren\\" + kSnow + ".z64", "a.z64") + "Out of temp filenames!\n");
  EXPECT_EQ(dir.Read("a.z64"), "mine");
  EXPECT_EQ(Tally(snow).haveCount, 1);
}

TEST_F(RenameTest, MoveKeepsTheFoundNameAndIgnoresGroups) {
  t->options.moveMode = 1;
  t->options.groupDirs = 1;
  t->groups.loaded = true;
  t->groups.rules[0] = {"*0123456789", "Numbers\\", "v64", 1};
  for (const char* content : {"first", "second", "third"}) {
    dir.Write("mine.V64", content);
    Rename(snow, "mine.V64");
  }
  EXPECT_EQ(dir.Tree(),
            (std::vector<std::string>{"N64Dupes/", "N64Dupes/mine.V64", "N64Dupes/mine.V65",
                                      "N64Ren/", "N64Ren/mine.V64"}));
  EXPECT_EQ(dir.Read("N64Ren/mine.V64"), "first");
  EXPECT_EQ(dir.Read("N64Dupes/mine.V65"), "third");
  // No group folders announced or created.
  EXPECT_EQ(t.out(), Clash("N64Ren\\mine.V64", "mine.V64") + Clash("N64Ren\\mine.V64", "mine.V64"));
}

// The case parking exists for: "a.z64" wants the name that a wrongly named file still holds,
// and that file moves on later in the same walk.
TEST_F(RenameTest, InplaceParksAClashAndTheSecondPassGivesTheFreedName) {
  t->options.inplaceMode = 1;
  const std::string edgeName = kEdge + ".z64";
  dir.Write("a.z64", "edge 1");
  dir.Write("b.z64", "edge 2");
  dir.Write(edgeName, "snow");
  Rename(edge, "a.z64");  // parked
  EXPECT_TRUE(t->secondPassRequested);
  Rename(edge, "b.z64");   // the parked name is taken too: straight to the duplicates folder
  Rename(snow, edgeName);  // frees the name
  EXPECT_EQ(t.out(), Clash(".\\" + edgeName, "b.z64"));

  t->secondPassActive = true;
  Rename(edge, "{Vorn}" + edgeName);
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{kSnow + ".z64", "N64Dupes/",
                                                  "N64Dupes/" + edgeName, edgeName}));
  EXPECT_EQ(dir.Read(edgeName), "edge 1");
  EXPECT_EQ(dir.Read("N64Dupes/" + edgeName), "edge 2");
  EXPECT_EQ(dir.Read(kSnow + ".z64"), "snow");
  // Counted once each, in the first pass.
  EXPECT_EQ(Tally(edge).haveCount, 2);
  EXPECT_EQ(Tally(edge).sessionCount, 2);
  EXPECT_EQ(Tally(snow).haveCount, 1);
}

TEST_F(RenameTest, InplaceClashThatStaysSendsTheParkedFileToDuplicates) {
  t->options.inplaceMode = 1;
  const std::string name = kSnow + ".z64";
  dir.Write(name, "named");
  dir.Write("copy.z64", "copy");
  Rename(snow, name);  // already named: stays, nothing parked
  EXPECT_FALSE(t->secondPassRequested);
  Rename(snow, "copy.z64");
  EXPECT_TRUE(t->secondPassRequested);
  EXPECT_EQ(dir.Read("{Vorn}" + name), "copy");
  EXPECT_EQ(t.out(), "");  // parking is silent

  t->secondPassActive = true;
  Rename(snow, "{Vorn}" + name);
  EXPECT_EQ(t.out(), Clash(".\\" + name, "{Vorn}" + name));
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{name, "N64Dupes/", "N64Dupes/" + name}));
  EXPECT_EQ(dir.Read(name), "named");
  EXPECT_EQ(dir.Read("N64Dupes/" + name), "copy");
  EXPECT_EQ(Tally(snow).haveCount, 2);
  EXPECT_EQ(Tally(snow).sessionCount, 2);
}

TEST_F(RenameTest, ListRunCountsAndLogsButTouchesNothing) {
  t->options.listMode = 1;
  t->options.logChanges = 1;
  t->options.groupDirs = 1;
  t->groups.loaded = true;
  t->groups.rules[0] = {"*0123456789", "Numbers\\", "", 1};
  dir.Write("a.z64", "1");
  dir.Write("b.z64", "2");
  Rename(snow, "a.z64");
  Rename(snow, "b.z64");
  CloseLogs(t.ctx());
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Log.txt", "a.z64", "b.z64"}));
  const std::string entries = "N: \"" + kSnow + "\"  O: \"a\"\nN: \"" + kSnow + "\"  O: \"b\"\n";
  EXPECT_EQ(dir.ReadText("N64Log.txt"), entries);
  EXPECT_EQ(t.out(), entries);
  EXPECT_EQ(Tally(snow).haveCount, 2);
  EXPECT_EQ(Tally(snow).sessionCount, 2);
}

TEST_F(RenameTest, AnImageOfNoRowIsLeftAlone) {
  dir.Write("a.z64", "x");
  RenameIdentifiedFile(t.ctx(), -1, "a.z64");
  EXPECT_EQ(dir.Tree(), std::vector<std::string>{"a.z64"});
  EXPECT_EQ(t.out() + t.err(), "");
  for (const TallyEntry& e : t->tally)
    ASSERT_EQ(e.haveCount, 0);
  // The folders are prepared by the first file that has a row, not by this one.
  dir.Write("b.z64", "y");
  Rename(snow, "b.z64");
  EXPECT_TRUE(dir.Exists("N64Ren/" + kSnow + ".z64"));
}

TEST_F(RenameTest, TargetThatIsAFolderSendsTheFileToDuplicates) {
  dir.MakeDir("N64Ren/" + kSnow + ".z64");
  dir.Write("a.z64", "x");
  Rename(snow, "a.z64");
  EXPECT_EQ(dir.Read("N64Dupes/" + kSnow + ".z64"), "x");
  EXPECT_EQ(t.out(), Clash("N64Ren\\" + kSnow + ".z64", "a.z64"));
  EXPECT_EQ(Tally(snow).haveCount, 1);
}

TEST_F(RenameTest, RenameFolderThatCannotBeCreatedIsReportedOnce) {
  t->options.quietMode = 1;  // errors are never silenced
  dir.Write("N64Ren", "a file in the way");
  dir.Write("a.z64", "1");
  dir.Write("b.z64", "2");
  Rename(snow, "a.z64");
  EXPECT_EQ(t.err(), "Error creating dir: 'N64Ren'\n");
  EXPECT_EQ(Tally(snow).haveCount, 0);  // the file at hand is not counted
  Rename(edge, "b.z64");
  EXPECT_EQ(t.err(), "Error creating dir: 'N64Ren'\n");  // not tried again
  EXPECT_EQ(Tally(edge).haveCount, 1);                   // later files stay but are counted
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Ren", "a.z64", "b.z64"}));
  EXPECT_EQ(t.out(), "");
}

TEST_F(RenameTest, DuplicatesFolderThatCannotBeCreatedIsReportedForEachFile) {
  dir.Write("N64Ren/" + kSnow + ".z64", "held");
  dir.Write("N64Dupes", "a file in the way");
  dir.Write("a.z64", "1");
  dir.Write("b.z64", "2");
  const std::string error = "Error creating dir: 'N64Dupes'\n";
  Rename(snow, "a.z64");
  EXPECT_EQ(t.out(), Clash("N64Ren\\" + kSnow + ".z64", "a.z64"));
  EXPECT_EQ(t.err(), error);
  t->options.quietMode = 1;  // silences the notice, not the error
  Rename(snow, "b.z64");
  EXPECT_EQ(t.out(), Clash("N64Ren\\" + kSnow + ".z64", "a.z64"));
  EXPECT_EQ(t.err(), error + error);
  EXPECT_EQ(dir.Read("a.z64"), "1");
  EXPECT_EQ(dir.Read("b.z64"), "2");
  EXPECT_EQ(Tally(snow).haveCount, 0);
}

TEST_F(RenameTest, OverLongTargetIsRefusedAndCounted) {
  t->options.moveMode = 1;
  // "N64Ren\" and the name: 259 characters is the longest path allowed.
  const std::string fits = std::string(248, 'f') + ".z64";
  const std::string tooLong = std::string(249, 'l') + ".z64";
  ASSERT_EQ(("N64Ren\\" + fits).size(), kMaxTargetPath);
  dir.Write(fits, "1");
  dir.Write(tooLong, "2");
  Rename(snow, fits);
  Rename(snow, tooLong);
  EXPECT_EQ(t.err(),
            "Cannot rename " + tooLong + ": the new path would be longer than 259 characters\n");
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Ren/", "N64Ren/" + fits, tooLong}));
  EXPECT_EQ(Tally(snow).haveCount, 2);
}

// The copy-out folder "h:\temp\" lies on drive H on Windows (the test's own while it runs, as
// tools/test-windows.sh maps it for Wine) and below the start folder elsewhere.
TEST_F(RenameTest, CopyOutCopiesEveryImageAndGivesUpAfterTenClashes) {
  const bool driveH = CopyOutBase(t->startDirectory).empty();
  const std::string folder = driveH ? "h:/temp" : dir.Native("h:/temp");
  if (driveH && !std::filesystem::is_directory("h:/")) GTEST_SKIP() << "no drive H: here";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (int n = 0; n < 9; ++n)
    std::ofstream(folder + "/" + std::string(n, '_') + "x.z64", std::ios::binary) << "held";
  t->options.copyOutMode = 1;
  dir.Write("x.z64", "mine");
  Rename(snow, "x.z64");  // the tenth attempt finds a free name
  EXPECT_EQ(testing::ReadFile(folder + "/_________x.z64"), "mine");
  EXPECT_EQ(dir.Read("x.z64"), "mine");  // copied, not moved
  std::string expected;
  for (int n = 0; n < 10; ++n) {
    expected += "Moving x.z64 to h:\\temp\\" + std::string(n, '_') + "x.z64\n";
  }
  EXPECT_EQ(t.out(), expected);
  Rename(snow, "x.z64");  // ten clashes: given up without a word
  EXPECT_EQ(t.out(), expected + expected);
  EXPECT_EQ(t.err(), "");
  EXPECT_FALSE(dir.Exists("N64Ren"));
  EXPECT_EQ(Tally(snow).haveCount, 0);
  std::filesystem::remove_all(folder);
}

// Group folders: three rules share or nest folders, one pattern is empty.
class CreateGroupFoldersTest : public RenameTest {
 protected:
  CreateGroupFoldersTest() {
    t->groups.loaded = true;
    t->groups.rules[0] = {"Mario*(U)", "Mario\\USA\\", "", 1};
    t->groups.rules[1] = {"*0123456789", "Numbers\\", "v64", 1};
    t->groups.rules[2] = {"(PD)", "Numbers\\", "", 0};  // same folder: created and shown once
    t->groups.rules[3] = {"", "Mario\\JPN\\", "", 1};   // visited whatever its pattern
    t->groups.rules[4] = {"", "", "", 1};               // nothing to create
  }
  static std::string Line(const std::string& folder, const char* end) {
    char text[100];
    std::snprintf(text, sizeof text, "Creating %-25s  %s", folder.c_str(), end);
    return text;
  }
};

TEST_F(CreateGroupFoldersTest, EveryFolderIsCreatedAndShownTwoToALine) {
  EXPECT_TRUE(CreateGroupFolders(t.ctx()));
  EXPECT_EQ(t.out(),
            Line("Mario\\USA\\", "") + Line("Numbers\\", "\n") + Line("Mario\\JPN\\", "") + "\n");
  EXPECT_EQ(t.out(),
            "Creating Mario\\USA\\                 Creating Numbers\\                   \n"
            "Creating Mario\\JPN\\                 \n");
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Ren/", "N64Ren/Mario/", "N64Ren/Mario/JPN/",
                                                  "N64Ren/Mario/USA/", "N64Ren/Numbers/"}));
  EXPECT_EQ(t.err(), "");
}

TEST_F(CreateGroupFoldersTest, FirstFolderThatFailsStopsTheRest) {
  dir.Write("N64Ren/Mario", "a file in the way");
  EXPECT_FALSE(CreateGroupFolders(t.ctx()));
  EXPECT_EQ(t.out(), Line("Mario\\USA\\", ""));
  EXPECT_EQ(t.err(), "Error creating dir: 'N64Ren\\Mario'\n");  // a file holds the name
  EXPECT_EQ(dir.Tree(), (std::vector<std::string>{"N64Ren/", "N64Ren/Mario"}));
}

TEST_F(CreateGroupFoldersTest, RenameSortsIntoGroupFoldersMadeOnce) {
  t->options.groupDirs = 1;
  dir.Write("a.z64", "1");
  dir.Write("b.z64", "2");
  Rename(snow, "a.z64");  // "1080 ...": the Numbers rule, with its extension
  Rename(edge, "b.z64");  // no rule takes it: straight into the rename folder
  EXPECT_TRUE(dir.Exists("N64Ren/Numbers/" + kSnow + ".v64"));
  EXPECT_TRUE(dir.Exists("N64Ren/" + kEdge + ".z64"));
  EXPECT_EQ(t.out(),
            Line("Mario\\USA\\", "") + Line("Numbers\\", "\n") + Line("Mario\\JPN\\", "") + "\n");
}

TEST_F(CreateGroupFoldersTest, QuietShowsOnlyTheRunningOutOfNames) {
  t->options.groupDirs = 1;
  t->options.quietMode = 1;
  dir.Write("N64Ren/Numbers/" + kSnow + ".v64", "held");
  dir.Write("N64Dupes/" + kSnow + ".z64", "held");
  for (int n = 65; n <= 99; ++n)
    dir.Write("N64Dupes/" + kSnow + ".z" + std::to_string(n), "held");
  dir.Write("a.z64", "1");
  Rename(snow, "a.z64");
  EXPECT_TRUE(dir.Exists("N64Ren/Mario/JPN"));
  EXPECT_EQ(t.out(), "Out of temp filenames!\n");
  EXPECT_EQ(dir.Read("a.z64"), "1");
}

}  // namespace
}  // namespace vorn
