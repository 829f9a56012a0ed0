// The progress line's text; the line on a terminal is tested end to end.
#include "walk/progress_line.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ProgressText, ShowsTheCountsAndFitsTheWidth) {
  WalkCounters counters;
  counters.filesSeen = 12;
  counters.imagesIdentified = 10;
  counters.bytesRead = 300ull << 20;
  EXPECT_EQ(ProgressText(".\\roms", counters, 2.0),
            ".\\roms: 12 files, 10 images, 300 MiB, 150 MiB/s");
  EXPECT_EQ(ProgressText(".", WalkCounters{}, 0.0), ".: 0 files, 0 images, 0 MiB, 0 MiB/s");

  // A deep folder loses its start, never the numbers.
  const std::string deep = ".\\" + std::string(100, 'a') + "\\last";
  const std::string text = ProgressText(deep, counters, 2.0);
  EXPECT_EQ(text.size(), kProgressLineWidth);
  EXPECT_EQ(text.substr(0, 3), "...");
  EXPECT_NE(text.find("a\\last: 12 files, 10 images, 300 MiB, 150 MiB/s"), std::string::npos);

  // A folder's name cannot move the cursor or end the line early.
  EXPECT_EQ(ProgressText(".\\\x1b[2J\rx\x7f", WalkCounters{}, 0.0),
            ".\\?[2J?x?: 0 files, 0 images, 0 MiB, 0 MiB/s");
}

}  // namespace
}  // namespace vorn
