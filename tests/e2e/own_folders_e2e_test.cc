// End to end, on POSIX systems: a program installed apart from its users' files keeps them in the
// user's XDG folders. The configuration comes from the user's folder, the system's or the sample
// installed with the program; the database is made on the first write in the user's state folder,
// for the user alone, and found there by the next run; DAT lists come from the user's data folder;
// reports the start folder will not take go to the state folder; nothing is written beside the
// program. Portable set-ups are what every other test runs in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/dat_builder.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

class OwnFoldersEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowsProgram()) GTEST_SKIP() << "the Windows program keeps its files beside it";
    // Installed as a Linux tool is: the program in prefix/bin, nothing else there.
    std::remove(box_.root().Native("bin/dats").c_str());
    snow_ = CatalogueRowNamed("1080 Snowboarding (E) [!]");
    box_.WriteColl("a.z64", SmallImage(snow_));
  }
  // Runs as another user, for whom the program's folder is not writable (root writes anywhere).
  RunResult RunAsUser(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    RunSetup setup;
    setup.environment = std::move(env);
    if (geteuid() == 0) {
      setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
      chmod(box_.root().path().c_str(), 0755);
      chmod(box_.root().Native("coll").c_str(), 0777);
      chmod(box_.root().Native("home").c_str(), 0777);
    } else {
      chmod(box_.root().Native("bin").c_str(), 0555);
    }
    return box_.Wait(box_.Start(args, "", setup));
  }
  std::string Home(const std::string& relative) const {
    return ProgramView(box_.root().windowsPath()) + "\\home\\" + relative;
  }
  ProgramSandbox box_;
  int snow_ = 0;
};

TEST_F(OwnFoldersEndToEnd, TheDatabaseLivesInTheUsersStateFolderAndIsFoundByTheNextRun) {
  RunResult r = RunAsUser({"list"});
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_EQ(r.err, kBanner);
  EXPECT_NE(r.out.find("Cannot open " + Home(".config\\vornn64\\VornInfo.cfg") + " Using Defaults\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(box_.root().Read("home/.local/state/vornn64/VornN64.db"), DatabaseOf({snow_}));
  struct stat st;
  ASSERT_EQ(stat(box_.root().Native("home/.local/state/vornn64").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::remove(box_.root().Native("coll/a.z64").c_str());
  r = RunAsUser({"list"});
  EXPECT_NE(r.out.find("Found VornN64.db, Ignoring N64Have\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("You have 1 of "), std::string::npos) << r.out;
  // Nothing beside the program: the lock went with the database.
  std::vector<std::string> bin;
  for (const auto& entry : std::filesystem::directory_iterator(box_.root().Native("bin"))) {
    bin.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(bin, std::vector<std::string>{"VornN64"});
  EXPECT_TRUE(box_.root().Exists("home/.local/state/vornn64/VornN64.db.lock"));
}

TEST_F(OwnFoldersEndToEnd, TheConfigurationIsTheUsersElseTheSystemsElseTheInstalledSample) {
  // The sample installed with the program, in prefix/share/vornn64.
  box_.root().Write("share/vornn64/VornInfo.cfg", "[N64]\nsample,*,1,,1\n");
  RunResult r = RunAsUser({"list", "nodb"});
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;

  // The system's, from $XDG_CONFIG_DIRS, before the sample; the user's before both. A file that
  // cannot be read where it is found says so under its own name.
  box_.root().Write("etc-xdg/vornn64/VornInfo.cfg", "[N64]\nsystem,*,1,,1\n");
  box_.root().Write("home/.config/vornn64/VornInfo.cfg", "[N64]\nuser,*,1,,1\n");
  chmod(box_.root().Native("home/.config/vornn64/VornInfo.cfg").c_str(), 0);
  r = RunAsUser({"list", "nodb"});
  if (geteuid() == 0) {
    EXPECT_NE(r.out.find("Cannot open " + Home(".config\\vornn64\\VornInfo.cfg")), std::string::npos)
        << r.out;
  }
  // An $XDG_CONFIG_HOME elsewhere has none: the system's is read.
  r = RunAsUser({"list", "nodb"}, {"XDG_CONFIG_HOME=" + box_.root().Native("elsewhere")});
  EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
}

TEST_F(OwnFoldersEndToEnd, DatListsComeFromTheUsersDataFolder) {
  int row = 0;
  while (SourceName(row).empty()) ++row;
  const std::string list = BuildDat(DatFormat::kLogiqx, EditionName(DatEdition::kBigEndian),
                                    {RowEntry(row, DatEdition::kBigEndian, std::nullopt)});
  box_.root().Write("home/.local/share/vornn64/dats/n64.xml", list);
  RunResult r = RunAsUser({"list", "nodb"});
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_NE(r.out.find("Using the DAT list \"" + EditionName(DatEdition::kBigEndian)), std::string::npos)
      << r.out;
}

TEST_F(OwnFoldersEndToEnd, ReportsTheStartFolderWillNotTakeGoToTheStateFolder) {
  chmod(box_.root().Native("coll").c_str(), 0555);
  RunSetup setup;
  if (geteuid() == 0) {
    setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(box_.root().path().c_str(), 0755);
    chmod(box_.root().Native("home").c_str(), 0777);
  }
  RunResult r = box_.Wait(box_.Start({"list"}, "", setup));
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_NE(r.err.find("Using default log: " + Home(".local\\state\\vornn64\\N64Have.txt") + "\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(box_.root().Exists("home/.local/state/vornn64/N64Have.txt"));
  chmod(box_.root().Native("coll").c_str(), 0755);
}

// A program folder the user can write but that holds none of the program's files is no
// portable set-up either (a tool unpacked into a folder of the user's own).
TEST_F(OwnFoldersEndToEnd, AnEmptyWritableProgramFolderUsesTheUsersFoldersToo) {
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_TRUE(box_.root().Exists("home/.local/state/vornn64/VornN64.db"));
  EXPECT_FALSE(box_.root().Exists("bin/VornN64.db"));
}

}  // namespace
}  // namespace vorn::testing
