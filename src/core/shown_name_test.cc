// Names on the run's streams: masked on a terminal, as they are everywhere else.
#include "core/shown_name.h"

#include <gtest/gtest.h>

#include "support/test_context.h"

namespace vorn {
namespace {

TEST(ShownName, MasksControlBytesOnATerminalStreamOnly) {
  testing::TestContext test;
  RunContext& ctx = test.ctx();
  ctx.outIsTerminal = true;  // standard error goes elsewhere
  testing::CapturedStream log;
  struct Case {
    std::string name;
    std::string onTerminal;
  } cases[] = {
      {"Game (U).z64", "Game (U).z64"},
      {"", ""},
      {"\x1b[2Jgame.z64", "?[2Jgame.z64"},
      {"\x1b]0;title\x07.zip", "?]0;title?.zip"},
      {"fake\rline.v64", "fake?line.v64"},
      {"two\nlines", "two?lines"},
      {"tab\there", "tab?here"},
      {"del\x7f", "del?"},
      {std::string("\x01\x1f", 2), "??"},
      {" ~", " ~"},  // 32 and 126 are the printable ends
      {"Pok\xc3\xa9mon \x80\x9b\xff", "Pok\xc3\xa9mon \x80\x9b\xff"},  // high bytes kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(ctx, ctx.out, c.name).c_str(), c.onTerminal) << c.onTerminal;
    EXPECT_EQ(ShownName(ctx, ctx.err, c.name).c_str(), c.name) << c.onTerminal;
    EXPECT_EQ(ShownName(ctx, log.file(), c.name).c_str(), c.name) << c.onTerminal;
    EXPECT_EQ(MaskControlBytes(c.name), c.onTerminal);
    if (c.name == c.onTerminal) {
      // Nothing to mask: the name itself is printed, not a copy.
      EXPECT_EQ(ShownName(ctx, ctx.out, c.name).c_str(), c.name.c_str()) << c.name;
    }
  }
}

}  // namespace
}  // namespace vorn
