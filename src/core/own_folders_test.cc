// Where the program's own files go outside a portable set-up: the XDG folders as the
// environment names them, and the order VornInfo.cfg is looked for in.
#include "core/own_folders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::own_folders_test {
namespace {

// One row of the table: the environment given, whether the result is portable, the three folders
// expected when it is not, and every place VornInfo.cfg is looked for, in order; what labels a
// failure.
struct Case {
  const char* what;
  XdgEnvironment environment;
  bool portable;
  const char* config;
  const char* state;
  const char* data;
  std::vector<std::string> candidates;
};

TEST(XdgFolders, FollowTheEnvironmentAndIgnoreWhatIsNotAnAbsolutePath) {
  const Case cases[] = {
      {"defaults below the home",
       {"/home/ann", "", "", "", ""},
       false,
       "\\home\\ann\\.config\\vornn64\\",
       "\\home\\ann\\.local\\state\\vornn64\\",
       "\\home\\ann\\.local\\share\\vornn64\\",
       {"\\home\\ann\\.config\\vornn64\\", "\\etc\\xdg\\vornn64\\", "\\usr\\share\\vornn64\\"}},
      {"every variable set, a trailing slash or not",
       {"/home/ann", "/cfg/", "/a:relative:/b/", "/st", "/data"},
       false,
       "\\cfg\\vornn64\\",
       "\\st\\vornn64\\",
       "\\data\\vornn64\\",
       {"\\cfg\\vornn64\\", "\\a\\vornn64\\", "\\b\\vornn64\\", "\\usr\\share\\vornn64\\"}},
      {"relative values count as unset",
       {"/home/ann", "cfg", "", "./st", "data"},
       false,
       "\\home\\ann\\.config\\vornn64\\",
       "\\home\\ann\\.local\\state\\vornn64\\",
       "\\home\\ann\\.local\\share\\vornn64\\",
       {"\\home\\ann\\.config\\vornn64\\", "\\etc\\xdg\\vornn64\\", "\\usr\\share\\vornn64\\"}},
      {"no home and no variables: beside the program after all",
       {"", "", "", "", ""},
       true,
       "",
       "",
       "",
       {}},
      {"a relative home is no home: the data folder has nowhere to be",
       {"home/ann", "/cfg", "", "/st", ""},
       true,
       "\\cfg\\vornn64\\",
       "\\st\\vornn64\\",
       "",
       {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> candidates;
    const OwnFolders folders = XdgFolders(c.environment, "\\usr\\bin\\", &candidates);
    EXPECT_EQ(folders.portable, c.portable) << c.what;
    // A portable result's folders are not compared: the last row has config and state filled while
    // data, with no home to default to, stays empty.
    if (!c.portable) {
      EXPECT_EQ(folders.config, c.config) << c.what;
      EXPECT_EQ(folders.state, c.state) << c.what;
      EXPECT_EQ(folders.data, c.data) << c.what;
    }
    // Candidates are compared in every row; both portable rows here expect none.
    EXPECT_EQ(candidates, c.candidates) << c.what;
  }
}

TEST(XdgFolders, TheInstalledSampleIsBesideTheProgramsFolder) {
  std::vector<std::string> candidates;
  XdgFolders({"/home/ann", "", "/etc/xdg", "", ""}, "\\opt\\vorn\\bin\\", &candidates);
  EXPECT_EQ(candidates.back(), "\\opt\\vorn\\share\\vornn64\\");
  // A program at the root has no folder above its own.
  XdgFolders({"/home/ann", "", "/etc/xdg", "", ""}, "\\", &candidates);
  EXPECT_EQ(candidates.back(), "\\etc\\xdg\\vornn64\\");
}

}  // namespace
}  // namespace vorn::own_folders_test
