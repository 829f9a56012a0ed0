#include "driver/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "support/test_context.h"

namespace vorn {
namespace {

// Everything the screen writes to standard error after the banner.
constexpr char kScreen[] =
    "Usage: VornN64 \t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
    "\t\t[changes[-]][changesnew[-]][quiet][dirs|inplace][deep][sepX]\n"
    "\n"
    "rename     = Rename files\n"
    "move       = Move files\n"
    "scan       = Generate listing of all N64 ROMs [w/dirs] [deep]\n"
    "scannew    = Generate listing of unknown N64 ROMs [w/dirs] [deep]\n"
    "list       = Lists files you have/need without renaming [w/dirs]\n"
    "audit      = Prints names not matching any line in Vorninfo.cfg\n"
    "inplace    = Renames files in same dir, not making 'Ren' dir\n"
    "changes    = Log rename/move operations (- reverses)\n"
    "changesnew = Log rename/move operations that change a filename\n"
    "dirs       = Move to dirs using Vorninfo.cfg info\n"
    "quiet      = Suppress most non-error messages\n"
    "sepX       = Replaces space in filenames with char X ('nosep' removes spaces)\n"
    "deep       = Adds more detail to scanfiles (where applicable)\n"
    "force63    = Force all filenames into Joliet CD format\n"
    "Hit ENTER to continue \n"
    "Several output files are created depending on selected options:\n"
    "\n"
    "VornN64.db   = database of scanned ROMs\n"
    "N64Miss      = ROMs missing (if in rename/move/list mode)\n"
    "N64Have      = ROMS present (if in rename/move/list mode)\n"
    "N64Scan      = log of 'scan' and 'scannew'\n"
    "N64Log       = log of 'changes' and 'changesnew'\n"
    "Vorn_ZIP     = log of ZIP errors\n"
    "Vorn_RAR     = log of RAR errors\n"
    "\n";

// The banner as the run prints it; its wording is not this screen's business.
std::string Banner() {
  testing::TestContext t;
  t->options.bannerToStdout = 1;
  PrintBanner(t.ctx());
  return t.out();
}

// Whatever is left unread on the context's standard input.
std::string Unread(std::FILE* in) {
  std::string rest;
  for (int c; (c = std::fgetc(in)) != EOF;)
    rest += static_cast<char>(c);
  return rest;
}

TEST(UsageTest, ScreenIsExactAndBannerGoesWhereOptionsSay) {
  ASSERT_NE(Banner(), "");
  for (int bannerToStdout : {1, 0}) {
    SCOPED_TRACE(bannerToStdout);
    testing::TestContext t;  // standard input at end: no waiting
    t->options.bannerToStdout = bannerToStdout;
    ShowUsage(t.ctx());
    EXPECT_EQ(t.out(), bannerToStdout ? Banner() : "");
    EXPECT_EQ(t.err(), (bannerToStdout ? "" : Banner()) + kScreen);
  }
}

TEST(UsageTest, PauseReadsOneLineOfAtMostFifteenCharacters) {
  struct {
    const char* input;
    const char* leftUnread;
  } cases[] = {
      {"abc\nrest\n", "rest\n"},
      {"\n\n", "\n"},
      {"0123456789abcdefghij\nrest\n", "fghij\nrest\n"},  // the rest of a long line stays
      {"no line break", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    testing::TestContext t(c.input);
    t->options.bannerToStdout = 1;
    ShowUsage(t.ctx());
    EXPECT_EQ(t.err(), kScreen);  // what was typed is not echoed or used
    EXPECT_EQ(Unread(t->in), c.leftUnread);
  }
}

}  // namespace
}  // namespace vorn
