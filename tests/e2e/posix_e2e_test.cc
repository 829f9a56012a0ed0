// End to end on POSIX file systems: folders whose names hold a backslash, paths longer than the
// system hands out in one piece, a program folder moved during the run, a missing /proc, special
// files wherever a file is expected, moves to another file system, files of 4 GiB and more, and
// marker files in another case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "ident/catalogue.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

// A run that hangs is killed after this long and shows up as status 137.
const std::vector<std::string> kKillIfHung = {"timeout", "-s", "KILL", "30"};

// Nothing here has a counterpart on Windows: where the suite runs the Windows build, the tests
// are skipped.
class PosixProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowsProgram()) GTEST_SKIP() << "POSIX file systems only (this is the Windows build)";
  }
};

class PosixEndToEnd : public PosixProgram {
 protected:
  ProgramSandbox box_;
  const int snow_ = KnownRow("1080 Snowboarding (E) [!]");
  const int winks_ = KnownRow("40 Winks (U) (Piko Interactive) [!]");
  const int oozumou_ = KnownRow("64 Oozumou (J) [!]");
};

// "games\n64" is one folder; "games/n64" beside it is another that the first must never be
// taken for: not for the reports, not for the walk's way back, not for the second walk.
TEST_F(PosixEndToEnd, AStartFolderWithABackslashIsNeverTakenForAnother) {
  box_.WriteColl("games\\n64/000.z64", SmallImage(snow_, 1));
  box_.WriteColl("games\\n64/1080 Snowboarding (E) [!].z64", SmallImage(winks_, 2));
  box_.WriteColl("games\\n64/sub/o.z64", SmallImage(oozumou_, 3));
  box_.WriteColl("games/n64/N64Have.txt", "the decoy's own");
  box_.WriteColl("games/n64/decoy.z64", SmallImage(oozumou_, 4));
  RunSetup setup;
  setup.startIn = "coll/games\\n64";

  RunResult r = box_.Wait(box_.Start({"listd"}, "", setup));
  EXPECT_EQ(r.err, kBanner);
  EXPECT_NE(r.out.find("Scanning .\\sub\\*"), std::string::npos);
  EXPECT_NE(r.out.find("You have 3 of 1336 known"), std::string::npos);
  const std::string have = box_.root().Read("coll/games\\n64/N64Have.txt");
  EXPECT_NE(have.find("64 Oozumou (J) [!]"), std::string::npos);

  // In place: 000.z64 is parked behind the 40 Winks image and named in the second walk.
  r = box_.Wait(box_.Start({"inplace"}, "", setup));
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(box_.root().Read("coll/games\\n64/1080 Snowboarding (E) [!].z64"),
            SmallImage(snow_, 1));
  EXPECT_EQ(box_.root().Read("coll/games\\n64/40 Winks (U) (Piko Interactive) [!].z64"),
            SmallImage(winks_, 2));
  EXPECT_EQ(box_.root().Read("coll/games/n64/N64Have.txt"), "the decoy's own");
  EXPECT_EQ(box_.root().Read("coll/games/n64/decoy.z64"), SmallImage(oozumou_, 4));
  EXPECT_EQ(box_.root().Read("coll/games\\n64/sub/o.z64"), SmallImage(oozumou_, 3));
}

// The program's folder holds a backslash: its grouping file and database are its own, never the
// look-alike folder's.
TEST_F(PosixEndToEnd, AProgramFolderWithABackslashKeepsItsOwnFiles) {
  box_.root().MakeDir("bin\\x");
  box_.root().MakeDir("bin\\x/dats");  // a portable set-up
  ASSERT_EQ(
      link(box_.root().Native("bin/VornN64").c_str(), box_.root().Native("bin\\x/VornN64").c_str()),
      0);
  box_.WriteBin("x/VornInfo.cfg", "this is the decoy's\n");
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  RunSetup setup;
  setup.program = "bin\\x/VornN64";
  RunResult r = box_.Wait(box_.Start({"list"}, "", setup));
  const std::string programDir = box_.root().windowsPath() + "\\bin\x01/x\\";
  EXPECT_NE(r.out.find("Cannot open " + programDir + "VornInfo.cfg Using Defaults\n"),
            std::string::npos);
  EXPECT_EQ(box_.root().Read("bin\\x/VornN64.db"), DatabaseOf({snow_}));
  EXPECT_FALSE(box_.root().Exists("bin/x/VornN64.db"));
}

// The program's folder moved away during a walk through more nested folders than the walk keeps
// open: the database and its lock still go to the folder the run began with. The test holds the
// run's turn at the database until the folder has moved, so the move comes before the run writes
// there, and sees that the run waits for the turn rather than passing it by.
TEST_F(PosixEndToEnd, AProgramFolderMovedDuringADeepWalkKeepsItsDatabase) {
  std::string chain;
  for (int depth = 0; depth < 70; ++depth)
    chain += "d/";
  box_.WriteColl(chain + "a.z64", SmallImage(snow_, 1));
  const int turn =
      open(box_.root().Native("bin/VornN64.db.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(turn, 0);
  ASSERT_EQ(flock(turn, LOCK_EX), 0);

  const pid_t run = box_.Start({"listd"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (box_.OutputSoFar().find("Scanning .") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(rename(box_.root().Native("bin").c_str(), box_.root().Native("moved").c_str()), 0);
  // The run cannot have finished: its turn is still held.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = 0;
  EXPECT_EQ(waitpid(run, &status, WNOHANG), 0) << "the run did not wait for its turn";
  close(turn);

  const RunResult r = box_.Wait(run);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_NE(r.out.find("You have 1 of "), std::string::npos);
  EXPECT_EQ(r.out.find("Cannot write"), std::string::npos);
  EXPECT_EQ(box_.root().Read("moved/VornN64.db"), DatabaseOf({snow_}));
  EXPECT_FALSE(box_.root().Exists("bin"));
}

// Without /proc the program is still found where it was started from, and never taken to live
// in the root folder.
TEST_F(PosixEndToEnd, WithoutProcTheProgramFolderIsStillItsOwn) {
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  RunSetup setup;
  setup.command = {"env",
                   "ASAN_OPTIONS=detect_leaks=0",
                   "unshare",
                   "-m",
                   "sh",
                   "-c",
                   "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
  RunResult r = box_.Wait(box_.Start({"list"}, "", setup));
  if (r.status != 0 && !box_.root().Exists("coll/N64Have.txt")) {
    GTEST_SKIP() << "cannot hide /proc here (needs root and unshare)";
  }
  // A sanitizer build adds its own lines ("==pid==...") about the missing /proc.
  std::string err;
  for (size_t at = 0, end; at < r.err.size(); at = end + 1) {
    end = std::min(r.err.find('\n', at), r.err.size());
    if (r.err.compare(at, 2, "==") != 0) err += r.err.substr(at, end + 1 - at);
  }
  EXPECT_EQ(err, kBanner);
  EXPECT_EQ(box_.root().Read("bin/VornN64.db"), DatabaseOf({snow_}));
  EXPECT_FALSE(std::ifstream("/VornN64.db").good());
}

// A program started through a descriptor from a folder whose path is longer than the system
// reports for the running file: the folder cannot be told, and is not guessed from the
// descriptor's name ("/dev/fd/N"); the run says so and goes on without the program's files.
TEST_F(PosixEndToEnd, AProgramWhosePathCannotBeToldSaysSoAndRunsWithoutItsFiles) {
  // Started through a descriptor by this process itself: not through an emulator.
  if (!TargetProgram().runner.empty()) GTEST_SKIP() << "the program runs through an emulator";
  std::string relative = "deep";
  box_.root().MakeDir(relative);
  int fd = open(box_.root().Native(relative).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string part(200, 'p');
  for (int depth = 0; depth < 22; ++depth) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    relative += "/" + part;
  }
  ASSERT_EQ(linkat(AT_FDCWD, box_.root().Native("bin/VornN64").c_str(), fd, "VornN64", 0), 0);
  ASSERT_EQ(mkdirat(fd, "dats", 0755), 0);  // it would be a portable set-up, were it known
  close(fd);
  ASSERT_GT(box_.root().path().size() + relative.size(), 4096u);
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  RunSetup setup;
  setup.program = relative + "/VornN64";
  setup.throughDescriptor = true;
  RunResult r = box_.Wait(box_.Start({"list"}, "", setup));
  EXPECT_EQ(r.status, 0);
  // A sanitizer build adds its own line ("==pid==...") about the name it cannot read either.
  for (size_t at; (at = r.err.find("==")) != std::string::npos && (at == 0 || r.err[at - 1] == '\n');) {
    r.err.erase(at, r.err.find('\n', at) + 1 - at);
  }
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Cannot tell the folder of VornN64: VornInfo.cfg and VornN64.db are not "
                       "used\nCannot write VornN64.db\n");
  EXPECT_EQ(r.out.find("\\dev\\fd\\"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("You have 1 of "), std::string::npos) << r.out;
}

// A start folder deeper than PATH_MAX: the scan listing still lands in it, not in the subfolder
// the walk was in when the listing was first opened.
TEST_F(PosixEndToEnd, AStartFolderLongerThanTheSystemTakesKeepsItsOutputs) {
  int fd = open(box_.root().Native("coll").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  const std::string part(250, 'p');
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ASSERT_EQ(mkdirat(fd, "sub", 0755), 0);
  const std::string image = SmallImage(snow_, 1);
  int out = openat(fd, "sub/a.z64", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(out, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(out);

  RunSetup setup;
  setup.startFd = fd;
  RunResult r = box_.Wait(box_.Start({"scand", "quiet"}, "", setup));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Using default log"), std::string::npos);
  struct stat st;
  EXPECT_EQ(fstatat(fd, "N64Scan.txt", &st, 0), 0);
  EXPECT_NE(fstatat(fd, "sub/N64Scan.txt", &st, 0), 0);
  close(fd);
  // Taken down from the inside: the temporary folder's own removal goes by whole paths.
  ASSERT_EQ(system(("cd " + box_.root().Native("coll") + " && rm -rf " + part).c_str()), 0);
}

// A FIFO (or a link to one) wherever the program expects a file: the run neither waits for it
// nor writes into it, and finishes.
using SpecialFiles = PosixProgram;
TEST_F(SpecialFiles, AFifoAnywhereNeverHoldsTheRunUp) {
  struct Placement {
    const char* fifo;  // below the tree's root
    std::vector<std::string> args;
  } placements[] = {
      {"coll/pipe.z64", {"list"}},
      {"coll/pipe.gz", {"list"}},
      {"coll/sub/_noscan.Vorn", {"listd"}},
      {"coll/game.2", {"scan"}},
      {"bin/VornInfo.cfg", {"list"}},
      {"bin/VornN64.db", {"list"}},
      {"coll/N64Have.txt", {"list"}},
      {"coll/N64Miss.txt", {"list"}},
      {"coll/N64Miss-groupinfo.txt", {"list"}},
      {"coll/N64Scan.txt", {"scan"}},
      {"coll/N64Log.txt", {"rename", "changes"}},
      {"coll/Vorn_ZIP.txt", {"scan"}},
      {"coll/target", {"list"}},  // behind the link coll/link.z64
  };
  const int snow = KnownRow("1080 Snowboarding (E) [!]");
  for (const Placement& p : placements) {
    ProgramSandbox box;
    box.WriteColl("a.z64", SmallImage(snow, 1));
    box.WriteColl("game.1", SmallImage(snow, 2).substr(0, 32768));
    box.WriteColl("broken.zip", "PK\x03\x04 not really");
    box.root().MakeDir("coll/sub");
    ASSERT_EQ(mkfifo(box.root().Native(p.fifo).c_str(), 0666), 0) << p.fifo;
    ASSERT_EQ(symlink("target", box.root().Native("coll/link.z64").c_str()), 0);
    RunSetup setup;
    setup.command = kKillIfHung;
    RunResult r = box.Wait(box.Start(p.args, "", setup));
    EXPECT_EQ(r.status, 0) << p.fifo;
    struct stat st;
    EXPECT_TRUE(lstat(box.root().Native(p.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        << p.fifo;
  }
}

// The rename folder on another file system that cannot take the image: the image stays where it
// was and nothing is left under its new name; a linked image moves as a link.
TEST_F(PosixEndToEnd, AMoveToAFullFileSystemLeavesTheImageWhereItWas) {
  box_.root().MakeDir("coll/N64Ren");
  ScopedTmpfs disk(box_.root().Native("coll/N64Ren"), "32k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  box_.WriteColl("a.z64", SmallImage(snow_, 1));  // 64 KiB: does not fit
  box_.root().Write("store/w.z64", SmallImage(winks_, 2));
  ASSERT_EQ(
      symlink(box_.root().Native("store/w.z64").c_str(), box_.root().Native("coll/w.z64").c_str()),
      0);
  RunResult r = box_.Run({"rename"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(box_.root().Read("coll/a.z64"), SmallImage(snow_, 1));
  EXPECT_FALSE(box_.root().Exists("coll/N64Ren/1080 Snowboarding (E) [!].z64"));
  struct stat st;
  const std::string moved =
      box_.root().Native("coll/N64Ren/40 Winks (U) (Piko Interactive) [!].z64");
  EXPECT_TRUE(lstat(moved.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_EQ(box_.root().Read("store/w.z64"), SmallImage(winks_, 2));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(box_.root().Native("coll/N64Ren"))) {
    left.push_back(e.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"40 Winks (U) (Piko Interactive) [!].z64"});
}

// A move to another file system, by a run that is process 1 (as every run in a container is) in
// a rename folder where a run killed before left its temporary name: the leftover is no clash
// (the image goes to its name, not to the duplicates), and the copy keeps what a rename keeps,
// its modification time and its mode (not the one the umask would give a new file).
TEST_F(PosixEndToEnd, AMoveToAnotherDiskPassesOverLeftoversAndKeepsTimeAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to start the run as process 1";
  box_.root().MakeDir("coll/N64Ren");
  ScopedTmpfs disk(box_.root().Native("coll/N64Ren"), "1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  box_.WriteColl("N64Ren/.vorn-1-0.part", "left by a killed run");
  box_.WriteColl("a.z64", SmallImage(snow_, 1));
  const std::string original = box_.root().Native("coll/a.z64");
  ASSERT_EQ(chmod(original.c_str(), 0666), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, original.c_str(), times, 0), 0);

  RunSetup setup;
  setup.command = {"unshare", "--pid", "--fork", "--kill-child"};
  RunResult r = box_.Wait(box_.Start({"rename"}, "", setup));
  if (r.status != 0 && r.err.find("unshare") != std::string::npos) {
    GTEST_SKIP() << "cannot start a run as process 1: " << r.err;
  }
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("already exists"), std::string::npos) << r.out;
  const std::string moved = box_.root().Native("coll/N64Ren/1080 Snowboarding (E) [!].z64");
  EXPECT_EQ(box_.root().Read("coll/N64Ren/1080 Snowboarding (E) [!].z64"), SmallImage(snow_, 1));
  EXPECT_FALSE(box_.root().Exists("coll/a.z64"));
  EXPECT_FALSE(box_.root().Exists("coll/N64Dupes"));
  EXPECT_EQ(box_.root().Read("coll/N64Ren/.vorn-1-0.part"), "left by a killed run");
  struct stat st;
  ASSERT_EQ(stat(moved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

TEST_F(PosixEndToEnd, AFileOf4GiBIsNoImageAndMarkersAreFoundInAnyCase) {
  const std::string big = box_.root().Native("coll/big.z64");
  std::FILE* f = std::fopen(big.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string image = SmallImage(snow_, 1);
  std::fwrite(image.data(), 1, image.size(), f);
  ASSERT_EQ(ftruncate(fileno(f), off_t{1} << 32), 0);  // sparse: 4 GiB starting with an image
  std::fclose(f);
  box_.WriteColl("sub/_NOSCAN.VORN", "");
  box_.WriteColl("sub/a.z64", SmallImage(winks_, 2));
  RunResult r = box_.Run({"scand"});
  EXPECT_NE(r.out.find("Unrecognized image size in big.z64\n"), std::string::npos);
  EXPECT_NE(r.out.find("Skipping .\\sub (noscan file found)\n"), std::string::npos);
  EXPECT_EQ(box_.root().Read("coll/N64Scan.txt").find("40 Winks"), std::string::npos);
}

}  // namespace
}  // namespace vorn::testing
