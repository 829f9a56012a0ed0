#include "driver/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "support/program_texts.h"
#include "support/test_context.h"

namespace vorn {
namespace {

// Everything the screen writes to standard error after the banner, shared with the
// end-to-end suite.
const char* const kScreen = testing::kUsageScreen;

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
