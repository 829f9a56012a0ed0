// Target file names: Joliet shortening, the separator rule and the choice of extension.
#include "rename/target_name.h"

#include <gtest/gtest.h>

#include <string>

#include "ident/catalogue.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::TestContext;

TEST(JolietShortening, KeepsShortNamesDropsSpacesThenCutsTheMiddle) {
  struct Case {
    size_t inputLength;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      // At the limit: unchanged, spaces and all.
      {60, "Crystal Towers of the Northern Sea - The Second Age (E) [b1]",
       "Crystal Towers of the Northern Sea - The Second Age (E) [b1]"},
      // One over: only the spaces go.
      {61, "Crystal Towers of the Northern Sea - The Second Age (E) [b12]",
       "CrystalTowersoftheNorthernSea-TheSecondAge(E)[b12]"},
      // 70 characters with 12 spaces: 58 remain, no "...".
      {70, "Crystal Towers of the Northern Sea - The Second Age (E) (M3) (V1.1)[!]",
       "CrystalTowersoftheNorthernSea-TheSecondAge(E)(M3)(V1.1)[!]"},
      // Exactly 60 once the spaces are gone: still no "...".
      {62, "CrystalTowersoftheNorthernSea-TheSecondAge(Europe)(M3) [!] [b]",
       "CrystalTowersoftheNorthernSea-TheSecondAge(Europe)(M3)[!][b]"},
      // Over the limit without spaces: first 21, "...", last 36.
      {63, "CrystalTowersoftheNorthernSea-TheSecondAge(Europe)(M3)(Rev1)[!]",
       "CrystalTowersoftheNor...ea-TheSecondAge(Europe)(M3)(Rev1)[!]"},
      {83, "Crystal Towers of the Northern Sea - The Second Age (Europe) (En,Fr,De) (Rev 1) [!]",
       "CrystalTowersoftheNor...SecondAge(Europe)(En,Fr,De)(Rev1)[!]"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(c.input.size(), c.inputLength);
    std::string shortened = ShortenForJoliet(c.input);
    EXPECT_EQ(shortened, c.expected);
    EXPECT_LE(shortened.size(), kJolietNameLimit);
    if (shortened.find("...") != std::string::npos) {
      EXPECT_EQ(shortened.size(), 60u);
      EXPECT_EQ(shortened.find("..."), 21u);  // positions 22 to 24, counted from 1
    }
  }
}

TEST(SeparatorRule, ReplacesOrRemovesSpacesOnlyWhenAKeywordWasGiven) {
  struct Case {
    int separatorSet;
    int noSeparator;
    char separatorChar;
    std::string expected;
  };
  const std::string name = "Super Mario 64 (U) [!]";
  const Case cases[] = {
      {0, 0, ' ', "Super Mario 64 (U) [!]"},  // no keyword
      {1, 0, '_', "Super_Mario_64_(U)_[!]"},  // sep_
      {1, 0, 'N', "SuperNMarioN64N(U)N[!]"},  // sepN: the character as typed
      {1, 0, 'n', "SupernMarion64n(U)n[!]"},  // case as typed
      {1, 1, ' ', "SuperMario64(U)[!]"},      // nosep
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.separatorSet = c.separatorSet;
    options.noSeparator = c.noSeparator;
    options.separatorChar = c.separatorChar;
    EXPECT_EQ(ApplySeparator(options, name), c.expected);
  }
}

// The row whose display name is exactly name; fails the test when the catalogue has none.
int RowShowing(const std::string& name) {
  for (int row = 0; row < Catalogue::BuiltIn().RowCount(); ++row) {
    if (Catalogue::BuiltIn().DisplayName(row) == name) return row;
  }
  ADD_FAILURE() << "no catalogue row shows " << name;
  return 0;
}

TEST(TargetName, ExtensionComesFromContainerThenGroupThenFoundFile) {
  struct Case {
    const char* what;
    bool fromArchive;
    std::string containerExtension;
    int group;
    std::string groupExtension;  // of rule 0
    std::string foundName;
    std::string expected;
  };
  const Case cases[] = {
      {"own extension in lower case", false, "", -1, "", "mario.Z64", "Super Mario 64 (U) [!].z64"},
      {"last dot counts", false, "", -1, "", "mario.v64.N64", "Super Mario 64 (U) [!].n64"},
      {"no dot: no extension", false, "", -1, "", "mario", "Super Mario 64 (U) [!]"},
      {"leading dot only: none", false, "", -1, "", ".hidden", "Super Mario 64 (U) [!]"},
      {"group extension for a plain file", false, "", 0, "v64", "mario.z64",
       "Super Mario 64 (U) [!].v64"},
      {"group extension as written", false, "", 0, "N64", "mario.z64",
       "Super Mario 64 (U) [!].N64"},
      {"group without extension", false, "", 0, "", "mario.Z64", "Super Mario 64 (U) [!].z64"},
      {"no group: rule 0 not consulted", false, "", -1, "v64", "mario.z64",
       "Super Mario 64 (U) [!].z64"},
      {"zip keeps .zip over the group", true, ".zip", 0, "v64", "mario.zip",
       "Super Mario 64 (U) [!].zip"},
      {"rar keeps .rar", true, ".rar", -1, "", "mario.rar", "Super Mario 64 (U) [!].rar"},
      {"gzip keeps its extension as written", true, ".GZ", -1, "", "mario.GZ",
       "Super Mario 64 (U) [!].GZ"},
  };
  const int row = RowShowing("Super Mario 64 (U) [!]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestContext t;
    t->currentImage.fromArchive = c.fromArchive;
    t->currentImage.containerExtension = c.containerExtension;
    t->groups.rules[0] = {"Super Mario*", "Mario\\", c.groupExtension, 1};
    EXPECT_EQ(ComposeTargetName(t.ctx(), row, c.foundName, c.group), c.expected);
  }
}

TEST(TargetName, StartsFromTheDisplayName) {
  TestContext t;
  // The row carries a label and a number part, neither of which belongs in a file name.
  const int row = RowShowing("1080 Snowboarding (E) [!]");
  ASSERT_NE(Catalogue::BuiltIn().RowName(row), "1080 Snowboarding (E) [!]");
  EXPECT_EQ(ComposeTargetName(t.ctx(), row, "snow.v64", -1), "1080 Snowboarding (E) [!].v64");
}

TEST(TargetName, Force63ShortensBeforeTheSeparatorRule) {
  struct Case {
    int forceJoliet;
    int separatorSet;
    int noSeparator;
    char separatorChar;
    std::string displayName;
    std::string expected;
  };
  const std::string akumajou = "Akumajou Dracula Mokushiroku - Real Action Adventure (J) [!]";
  const std::string aidyn = "Aidyn Chronicles - The First Mage (E) (Beta) (2001-03-02) [!]";
  const std::string zelda =
      "Legend of Zelda, The - Ocarina of Time (E) (Beta) (2003-02-21) (GameCube) (Debug) [!]";
  const Case cases[] = {
      // 60 characters: short enough, so the separator still finds its spaces.
      {1, 0, 0, ' ', akumajou, akumajou + ".z64"},
      {1, 1, 0, '_', akumajou, "Akumajou_Dracula_Mokushiroku_-_Real_Action_Adventure_(J)_[!].z64"},
      // 61 characters: the spaces are gone before sep_ could replace them.
      {1, 0, 0, ' ', aidyn, "AidynChronicles-TheFirstMage(E)(Beta)(2001-03-02)[!].z64"},
      {1, 1, 0, '_', aidyn, "AidynChronicles-TheFirstMage(E)(Beta)(2001-03-02)[!].z64"},
      {0, 1, 0, '_', aidyn, "Aidyn_Chronicles_-_The_First_Mage_(E)_(Beta)_(2001-03-02)_[!].z64"},
      // Long even without spaces; the extension is not counted in the 60.
      {1, 0, 0, ' ', zelda, "LegendofZelda,The-Oca...eta)(2003-02-21)(GameCube)(Debug)[!].z64"},
      {0, 1, 1, ' ', zelda,
       "LegendofZelda,The-OcarinaofTime(E)(Beta)(2003-02-21)(GameCube)(Debug)[!].z64"},
      {0, 0, 0, ' ', zelda, zelda + ".z64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    TestContext t;
    t->options.forceJoliet = c.forceJoliet;
    t->options.separatorSet = c.separatorSet;
    t->options.noSeparator = c.noSeparator;
    t->options.separatorChar = c.separatorChar;
    EXPECT_EQ(ComposeTargetName(t.ctx(), RowShowing(c.displayName), "found.Z64", -1), c.expected);
  }
}

}  // namespace
}  // namespace vorn
