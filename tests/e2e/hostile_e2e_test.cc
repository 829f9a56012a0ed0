// End to end: what a run writes besides moving images, under conditions a tidy test folder never
// shows: links planted under the program's file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

const std::vector<std::string> kTextOutputs = {
    "N64Have.txt", "N64Miss.txt", "N64Miss-groupinfo.txt", "N64DupesG.txt", "N64DupesL.txt",
    "N64Log.txt",  "N64Scan.txt"};

int Row(const std::string& name) {
  const int row = CatalogueRowNamed(name);
  if (row < 0) ADD_FAILURE() << "no catalogue row named " << name;
  return row < 0 ? 0 : row;
}

class Outputs : public ::testing::Test {
 protected:
  ProgramSandbox box_;
  const int snow_ = Row("1080 Snowboarding (E) [!]");
  const int winks_ = Row("40 Winks (U) (Piko Interactive) [!]");
};

TEST_F(Outputs, ReportsAndLogsAreNeverWrittenThroughALink) {
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  box_.WriteColl("b.z64", SmallImage(snow_, 2));  // a copy: both duplicate lists are written
  box_.root().Write("theirs", "kept");
  // Every text output's name is a link: half to a file of someone else's, half to a name that
  // is not there yet.
  for (size_t i = 0; i < kTextOutputs.size(); ++i) {
    const std::string target = i % 2 == 0 ? "theirs" : "new-" + kTextOutputs[i];
    ASSERT_EQ(symlink(box_.root().Native(target).c_str(),
                      box_.root().Native("coll/" + kTextOutputs[i]).c_str()),
              0);
  }
  RunResult list = box_.Run({"list", "changes"});
  RunResult scan = box_.Run({"scan"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(scan.status, 0);
  EXPECT_EQ(box_.root().Read("theirs"), "kept");
  // Each output is written in the fallback folder instead, and says so.
  for (const std::string& name : kTextOutputs) {
    EXPECT_FALSE(box_.root().Exists("new-" + name)) << name;
    EXPECT_TRUE(box_.root().Exists("bin/" + name)) << name;
    EXPECT_NE((list.err + scan.err).find("Using default log: " + box_.ProgramDir() + name + "\n"),
              std::string::npos)
        << name;
  }
  EXPECT_NE(box_.root().Read("bin/N64Have.txt").find("1080 Snowboarding (E) [!]\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn::testing
