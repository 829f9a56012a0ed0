// End to end: what a run writes besides moving images, under conditions a tidy test folder never
// shows: links planted under the program's file names, a program folder the user cannot write,
// a full disk, a run killed while it writes, two runs at once, and a reader that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

const std::vector<std::string> kTextOutputs = {
    "N64Have.txt", "N64Miss.txt", "N64Miss-groupinfo.txt", "N64DupesG.txt", "N64DupesL.txt",
    "N64Log.txt",  "N64Scan.txt"};

class Outputs : public ::testing::Test {
 protected:
  // Names in a folder other than the program, its database and the database's lock file, and
  // the folder of DAT lists that marks a portable set-up; links listed under their own names.
  std::vector<std::string> Strays(const std::string& folder) const {
    std::vector<std::string> strays;
    for (const auto& entry : std::filesystem::directory_iterator(box_.root().Native(folder))) {
      const std::string own = entry.path().filename().string();
      if (own != "VornN64" && own != "VornN64.exe" && own != "zlib1.dll" && own != "VornN64.db" &&
          own != "VornN64.db.lock" && own != "dats") {
        strays.push_back(own);
      }
    }
    std::sort(strays.begin(), strays.end());
    return strays;
  }

  ProgramSandbox box_;
  const int snow_ = KnownRow("1080 Snowboarding (E) [!]");
  const int winks_ = KnownRow("40 Winks (U) (Piko Interactive) [!]");
};

TEST_F(Outputs, ReportsAndLogsAreNeverWrittenThroughALink) {
  // Wine shows a POSIX symbolic link as the file or folder it leads to, not as a link.
  if (WindowsProgram()) GTEST_SKIP() << "no Windows links can be made here";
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
  EXPECT_NE(box_.ReadText("bin/N64Have.txt").find("1080 Snowboarding (E) [!]\n"),
            std::string::npos);
}

// A hard link under a report's name, or the database's, to a file elsewhere on the same file
// system: that file keeps its bytes. Reports go to the fallback folder as they do past a symbolic
// link; the database is not written through the link (and says so); a preview shows the same.
TEST_F(Outputs, NoReportOrDatabaseIsWrittenThroughAHardLink) {
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  box_.WriteColl("b.z64", SmallImage(snow_, 2));
  box_.root().Write("theirs", "kept");
  box_.root().Write("their-db", "kept too");
  for (const std::string& name : kTextOutputs) {
    ASSERT_EQ(link(box_.root().Native("theirs").c_str(),
                   box_.root().Native("coll/" + name).c_str()),
              0);
  }
  ASSERT_EQ(link(box_.root().Native("their-db").c_str(), box_.root().Native("bin/VornN64.db").c_str()),
            0);
  const RunResult preview = box_.Run({"rename", "changes", "preview"});
  RunResult list = box_.Run({"list", "changes"});
  RunResult scan = box_.Run({"scan"});
  EXPECT_EQ(box_.root().Read("theirs"), "kept");
  EXPECT_EQ(box_.root().Read("their-db"), "kept too");
  // The fallback folder: drive C on Windows, the program's folder here.
  const std::string fallback = WindowsProgram() ? "C:\\" : box_.ProgramDir();
  for (const std::string& name : kTextOutputs) {
    EXPECT_NE((list.err + scan.err).find("Using default log: " + fallback + name + "\n"),
              std::string::npos)
        << name;
  }
  EXPECT_NE(list.err.find("Cannot write " + box_.ProgramDir() + "VornN64.db\n"), std::string::npos)
      << list.err;
  // The Windows preview cannot stand in for drive C (it says every report cannot be written);
  // here it answers as the run does.
  if (!WindowsProgram()) {
    EXPECT_NE(preview.err.find("Using default log: " + fallback + "N64Have.txt\n"),
              std::string::npos)
        << preview.err;
  }
}

TEST_F(Outputs, TheNewDatabaseIsMadeUnderANameNoOneCanPlantALinkAt) {
  // Wine shows a POSIX symbolic link as the file or folder it leads to, not as a link.
  if (WindowsProgram()) GTEST_SKIP() << "no Windows links can be made here";
  box_.root().Write("theirs", "kept");
  for (const char* name : {"VornN64.db.new", "VornN64.db.tmp"}) {
    ASSERT_EQ(symlink(box_.root().Native("theirs").c_str(),
                      box_.root().Native(std::string("bin/") + name).c_str()),
              0);
  }
  box_.WriteColl("a.z64", SmallImage(snow_));
  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.root().Read("theirs"), "kept");
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), DatabaseOf({snow_}));
  EXPECT_EQ(Strays("bin"), (std::vector<std::string>{"VornN64.db.new", "VornN64.db.tmp"}));
}

TEST_F(Outputs, ALinkedDatabaseIsUpdatedWhereTheLinkLeads) {
  // Wine shows a POSIX symbolic link as the file or folder it leads to, not as a link.
  if (WindowsProgram()) GTEST_SKIP() << "no Windows links can be made here";
  box_.root().Write("linked/rows.db", DatabaseOf({winks_}));
  ASSERT_EQ(symlink("../linked/rows.db", box_.root().Native("bin/VornN64.db").c_str()), 0);
  box_.WriteColl("a.z64", SmallImage(snow_));
  RunResult r = box_.Run({"list"});
  EXPECT_NE(r.out.find("Found VornN64.db, Ignoring N64Have\n"), std::string::npos);
  EXPECT_NE(r.out.find("You have 2 of "), std::string::npos);

  char link[64] = {};
  EXPECT_EQ(readlink(box_.root().Native("bin/VornN64.db").c_str(), link, sizeof link - 1), 17);
  EXPECT_STREQ(link, "../linked/rows.db");
  EXPECT_EQ(box_.root().Read("linked/rows.db"), DatabaseOf({snow_, winks_}));
  // No temporary file stays behind, there or beside the program.
  EXPECT_EQ(Strays("linked"), (std::vector<std::string>{"rows.db", "rows.db.lock"}));
  EXPECT_EQ(Strays("bin"), std::vector<std::string>{});
}

// A program folder the user cannot write is no portable set-up, even with a database in it: the
// user's database lives in the user's state folder, made on the first write for the user alone,
// and the folder's own database stays as it was.
TEST_F(Outputs, AProgramFolderTheUserCannotWriteKeepsTheDatabaseInTheUsersStateFolder) {
  // Wine runs only as the owner of its prefix; and Windows keeps everything beside the program.
  if (WindowsProgram()) GTEST_SKIP() << "the Windows program keeps its files beside it";
  // The program runs as another user where the tests run as root; otherwise the folder is
  // made read-only for the user running the tests.
  RunSetup setup;
  if (geteuid() == 0) {
    setup.command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    chmod(box_.root().path().c_str(), 0755);
    chmod(box_.root().Native("coll").c_str(), 0777);
    chmod(box_.root().Native("home").c_str(), 0777);
  } else {
    chmod(box_.root().Native("bin").c_str(), 0555);
  }
  box_.WriteBin("VornN64.db", DatabaseOf({winks_}));
  chmod(box_.root().Native("bin/VornN64.db").c_str(), 0666);
  box_.WriteColl("a.z64", SmallImage(snow_));

  RunResult r = box_.Wait(box_.Start({"list"}, "", setup));
  if (r.status == 127) GTEST_SKIP() << "cannot run the program as another user (no setpriv)";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.root().Read("home/.local/state/vornn64/VornN64.db"), DatabaseOf({snow_}));
  struct stat st;
  ASSERT_EQ(stat(box_.root().Native("home/.local/state/vornn64").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), DatabaseOf({winks_}));
  EXPECT_EQ(Strays("bin"), std::vector<std::string>{});
}

TEST_F(Outputs, AFullDiskIsReportedForEveryFileAndTheOldDatabaseStays) {
  ScopedTmpfs collDisk(box_.root().Native("coll"), "1m");
  if (!collDisk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  // The program's own files (on Windows with zlib's DLL) move onto the small disk with it.
  std::vector<std::pair<std::string, std::string>> programFiles;
  for (const char* name : {"VornN64", "VornN64.exe", "zlib1.dll"}) {
    if (box_.root().Exists(std::string("bin/") + name)) {
      programFiles.emplace_back(name, box_.root().Read(std::string("bin/") + name));
    }
  }
  // Room for the program's files and a little more, whatever size the build gives them.
  size_t programBytes = 0;
  for (const auto& file : programFiles) programBytes += file.second.size();
  const std::string binSize = std::to_string(programBytes / 1024 + 4096) + "k";
  ScopedTmpfs binDisk(box_.root().Native("bin"), binSize.c_str());
  ASSERT_TRUE(binDisk.mounted());
  for (const auto& [name, bytes] : programFiles) {
    box_.WriteBin(name, bytes);
    chmod(box_.root().Native("bin/" + name).c_str(), 0755);
  }
  const std::string old = DatabaseOf({winks_});
  box_.WriteBin("VornN64.db", old);
  box_.WriteColl("a.z64", SmallImage(snow_));
  collDisk.FillUp(box_.root().Native("coll/filler"));
  binDisk.FillUp(box_.root().Native("bin/filler"));

  RunResult r = box_.Run({"list", "changes"});
  EXPECT_EQ(r.status, 0);
  const std::string start = box_.StartDir() + "\\";
  // The log was opened before the disk was found full; the reports that cannot be made at all
  // go to the fallback folder, which on Windows is drive C, elsewhere the full program folder.
  std::string reports;
  for (const char* name : {"N64Miss.txt", "N64Miss-groupinfo.txt", "N64Have.txt"}) {
    reports += WindowsProgram() ? "Using default log: C:\\" + std::string(name) + "\n"
                                : "Cannot write " + start + name + "\n";
  }
  EXPECT_EQ(r.err, std::string(kBanner) + "Cannot write " + start + "N64Log.txt\n" + reports +
                       "Cannot write " + box_.ProgramDir() + "VornN64.db\n");
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), old);
  EXPECT_EQ(Strays("bin"), std::vector<std::string>{"filler"});
}

// A start folder that cannot be written: each report is made in the fallback folder instead (the
// root of drive C on Windows, the program's folder elsewhere) and announced there.
TEST_F(Outputs, AStartFolderThatCannotBeWrittenSendsTheReportsToTheFallback) {
  ScopedTmpfs collDisk(box_.root().Native("coll"), "1m");
  if (!collDisk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  box_.WriteColl("a.z64", SmallImage(snow_));
  ASSERT_TRUE(collDisk.MakeReadOnly());
  const bool driveC = WindowsProgram();
  const std::string folder = driveC ? TargetProgram().driveC + "/" : box_.root().Native("bin/");
  const std::string shown = driveC ? "C:\\" : box_.ProgramDir();
  const std::vector<std::string> reports = {"N64Miss.txt", "N64Miss-groupinfo.txt", "N64Have.txt"};
  for (const std::string& name : reports)
    std::filesystem::remove(folder + name);

  RunResult r = box_.Run({"list"});
  EXPECT_EQ(r.status, 0);
  std::string notices = kBanner;
  for (const std::string& name : reports)
    notices += "Using default log: " + shown + name + "\n";
  EXPECT_EQ(r.err, notices);
  EXPECT_NE(FromTextMode(ReadFile(folder + "N64Have.txt")).find("1080 Snowboarding (E) [!]\n"),
            std::string::npos);
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), DatabaseOf({snow_}));
  for (const std::string& name : reports)
    std::filesystem::remove(folder + name);
}

TEST_F(Outputs, TwoRunsSharingAProgramFolderKeepEachOthersRows) {
  box_.WriteColl("a.z64", SmallImage(snow_));
  // The test takes the other run's part: it holds the turn while the run starts and, once the
  // run has read the database at start-up, writes its own database before letting go.
  int turn =
      open(box_.root().Native("bin/VornN64.db.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(turn, 0);
  // The native program takes its turn with flock; Wine's LockFileEx takes the system's record
  // locks (fcntl), which flock does not see on Linux: the test takes the kind the program does.
  if (WindowsProgram()) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(turn, F_SETLKW, &whole), 0);
  } else {
    ASSERT_EQ(flock(turn, LOCK_EX), 0);
  }
  pid_t run = box_.Start({"list"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (box_.OutputSoFar().find("Scanning .") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  box_.WriteBin("other.db", DatabaseOf({winks_}));
  ASSERT_EQ(rename(box_.root().Native("bin/other.db").c_str(),
                   box_.root().Native("bin/VornN64.db").c_str()),
            0);
  close(turn);

  RunResult r = box_.Wait(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), DatabaseOf({snow_, winks_}));
  // The reports agree with the database.
  EXPECT_NE(r.out.find("You have 2 of "), std::string::npos);
  EXPECT_NE(box_.ReadText("coll/N64Have.txt").find("40 Winks"), std::string::npos);
}

// A run killed while it writes a joined multipart image: the limit on file size stops it with
// SIGXFSZ at the first write past 1 MiB, in the middle of the 1.25 MiB joined file.
TEST(HalfWrittenFiles, AKilledJoinLeavesNothingUnderTheJoinedName) {
  ProgramSandbox box;
  box.WriteBin("VornInfo.cfg", "[N64]\nEXT=.z64.1\n");
  ImageSpec layout;
  layout.size = 1310720;
  const std::string image = MakeCatalogueImage(80, layout);
  box.WriteColl("game.1", image.substr(0, 524288));
  box.WriteColl("game.2", image.substr(524288, 524288));
  box.WriteColl("game.3", image.substr(1048576));

  RunSetup limited;
  limited.command = {"prlimit", "--fsize=1048576"};
  RunResult r = box.Wait(box.Start({"scan"}, "", limited));
  if (r.status == 127) GTEST_SKIP() << "cannot limit the file size of a run (no prlimit)";
  ASSERT_EQ(r.status, 128 + SIGXFSZ) << "the run was meant to be stopped while joining";
  EXPECT_FALSE(box.root().Exists("coll/game.smd"));

  // The next run joins the set in full.
  r = box.Run({"scan"});
  EXPECT_EQ(box.root().Read("coll/game.smd"), image);
}

// "rename changes | head -1": the reader reads one line and goes away while the run still
// has lines to print. The pipe holds a page, far less than the run prints.
TEST(ReaderThatGoesAway, ARenameRunFinishesItsFilesReportsAndDatabase) {
  ProgramSandbox box;
  constexpr int kImages = 120;
  for (int i = 0; i < kImages; ++i) {
    box.WriteColl("game" + std::to_string(i) + ".z64", SmallImage(i, 1));
  }
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  fcntl(pipeFds[0], F_SETPIPE_SZ, 4096);
  RunSetup setup;
  setup.stdoutFd = pipeFds[1];
  pid_t run = box.Start({"rename", "changes"}, "", setup);
  close(pipeFds[1]);
  std::string firstLine;
  for (char c = 0; c != '\n' && read(pipeFds[0], &c, 1) == 1;) {
    firstLine += c;
  }
  close(pipeFds[0]);
  RunResult r = box.Wait(run);

  EXPECT_EQ(FromTextMode(firstLine),
            "Cannot open " + box.ProgramDir() + "VornInfo.cfg Using Defaults\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  for (int i = 0; i < kImages; ++i) {
    EXPECT_FALSE(box.root().Exists("coll/game" + std::to_string(i) + ".z64")) << i;
  }
  const std::string log = box.ReadText("coll/N64Log.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kImages);
  EXPECT_TRUE(box.root().Exists("coll/N64Have.txt"));
  EXPECT_TRUE(box.root().Exists("coll/N64Miss.txt"));
  EXPECT_TRUE(box.root().Exists("bin/VornN64.db"));
}

}  // namespace
}  // namespace vorn::testing
