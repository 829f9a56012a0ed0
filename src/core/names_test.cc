// Extension tests of the walk and the dispatcher.
#include "core/names.h"

#include <gtest/gtest.h>

#include "support/test_context.h"

namespace vorn {
namespace {

// Each row pairs a dot-started list with a name; items are compared against the name's tail, so a
// longer suffix such as ".gz" after ".v64" does not match.
TEST(EndsWithExtension, MatchesAnyItemIgnoringCase) {
  struct Case {
    const char* list;
    const char* name;
    bool expected;
  } cases[] = {
      {".v64.z64", "GAME.V64", true},
      {".v64.z64", "game.z64", true},
      {".v64.z64", "game.v6", false},
      {".v64.z64", "v64", false},  // shorter than the item with its dot
      {".v64.z64", "game.v64.gz", false},
      {".gz", "a.b.GZ", true},
      {".v64..z64", "anything", true},  // a lone dot fits every name
      {".v64.", "readme.txt", true},
      {".zip", ".zip", true},
      {"", "game.v64", false},
      {".v64.z64.n64.rom.jap.usa.pal.bin.u64", "Mario.U64", true},
  };
  // The list and name are streamed into the failure message so that a failing row can be
  // identified.
  for (const Case& c : cases) {
    EXPECT_EQ(EndsWithExtension(c.list, c.name), c.expected) << c.list << " " << c.name;
  }
}

// Only a dot at position 0 is ignored, so "..x" still takes its second dot and gives ".x".
TEST(ExtensionOf, TakesTheLastDotButNotALeadingOne) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"a.b.gz", ".gz"},      {"archive", "."}, {".hidden", "."}, {"trailing.", "."},
      {"GAME.V64.GZ", ".GZ"}, {"..x", ".x"},    {"", "."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtensionOf(c.name), c.expected) << c.name;
}

// The file sits in a temporary folder, and the current directory is changed so that the relative
// names resolve there.
TEST(FileSizeOf, GivesTheSizeOfAFileAndZeroOtherwise) {
  testing::TempDir dir;
  dir.Write("part.2", std::string(1500, 'x'));
  dir.MakeDir("folder.3");
  auto platform = MakeSystemPlatform();
  testing::ScopedCurrentDir cd(dir.path());
  EXPECT_EQ(FileSizeOf(*platform, "part.2"), 1500u);
  // The folder's enumeration yields only a directory entry, which FileSizeOf skips, so the result
  // is 0.
  EXPECT_EQ(FileSizeOf(*platform, "folder.3"), 0u);
  // Enumerating a missing name fails, and that failure yields 0.
  EXPECT_EQ(FileSizeOf(*platform, "absent.4"), 0u);
}

}  // namespace
}  // namespace vorn
