// Pieces of the run flow that need no built program.
#include "driver/run.h"

#include <gtest/gtest.h>

#include "core/zlib_functions.h"
#include "support/test_context.h"

namespace vorn {
namespace {

TEST(ProgramDirectoryOf, CutsAtTheLastBackslashAfterTheFirstCharacter) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"D:\\tools\\x.exe", "D:\\tools\\"},
      {"\\home\\u\\bin\\VornN64", "\\home\\u\\bin\\"},
      {"\\VornN64", "\\VornN64\\"},  // the first character is never examined
      {"VornN64", "VornN64\\"},
      {"", "\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramDirectoryOf(c.path), c.expected) << c.path;
}

TEST(ReadAheadWorkers, OneFewerThanTheProcessorsUnlessForced) {
  struct Case {
    const char* forced;
    int processors;
    int expected;
  } cases[] = {
      {nullptr, 1, 0},  {nullptr, 2, 1}, {nullptr, 16, 3},  // at most a few
      {"", 2, 1},       {"0", 8, 0},     {"2", 1, 2},  {"99", 2, 3},
      {"two", 2, 1},    {"-1", 2, 1},    {"1x", 4, 3},  // not a whole number: ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAheadWorkers(c.forced, c.processors), c.expected)
        << (c.forced ? c.forced : "(unset)") << " on " << c.processors;
  }
}

TEST(BindZlib, IsPresentAsAWholeOrAbsent) {
  testing::TestContext t;
  ZlibFunctions zlib;
  ASSERT_TRUE(BindZlib(t->platform, VORN_ZLIB_NAME, &zlib));
  EXPECT_TRUE(zlib.present());
  EXPECT_NE(zlib.gzread, nullptr);
  EXPECT_NE(zlib.inflateInit2_, nullptr);
  ReleaseZlib(t->platform, &zlib);
  EXPECT_FALSE(zlib.present());

  EXPECT_FALSE(BindZlib(t->platform, "libz-vorn-absent.so.0", &zlib));
  EXPECT_FALSE(zlib.present());
  EXPECT_EQ(zlib.gzopen, nullptr);
  // A library that loads but lacks the entry points counts as missing.
  EXPECT_FALSE(BindZlib(t->platform, "libc.so.6", &zlib));
  EXPECT_FALSE(zlib.present());
}

}  // namespace
}  // namespace vorn
