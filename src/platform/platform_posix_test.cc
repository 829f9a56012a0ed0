// Contract of the platform layer, against the real file system in a fresh folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/platform.h"
#include "support/test_context.h"
#include "support/tmpfs.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

class PlatformTest : public ::testing::Test {
 protected:
  std::unique_ptr<Platform> platform_ = MakeSystemPlatform();
  TempDir dir_;
};

std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries)
    names.push_back(e.name);
  return names;
}

TEST_F(PlatformTest, MoveNeverReplacesAnExistingFile) {
  dir_.Write("a.z64", "first");
  dir_.Write("b.z64", "second");
  std::string w = dir_.windowsPath();
  EXPECT_FALSE(platform_->Move(w + "\\a.z64", w + "\\b.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(WindowsErrorCode(platform_->LastError()), 183);
  EXPECT_EQ(dir_.Read("a.z64"), "first");
  EXPECT_EQ(dir_.Read("b.z64"), "second");

  // An existing directory of the target's name is not replaced either.
  dir_.MakeDir("c.z64");
  EXPECT_FALSE(platform_->Move(w + "\\a.z64", w + "\\c.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(dir_.Read("a.z64"), "first");

  EXPECT_TRUE(platform_->Move(w + "\\a.z64", w + "\\d.z64"));
  EXPECT_FALSE(dir_.Exists("a.z64"));
  EXPECT_EQ(dir_.Read("d.z64"), "first");
}

TEST_F(PlatformTest, MoveOntoItsOwnNameSucceedsAndKeepsTheFile) {
  dir_.Write("Game.z64", "bytes");
  ScopedCurrentDir cd(dir_.path());
  EXPECT_TRUE(platform_->Move("Game.z64", ".\\Game.z64"));
  EXPECT_EQ(dir_.Read("Game.z64"), "bytes");
}

TEST_F(PlatformTest, MoveIntoReadOnlyFolderIsAccessDenied) {
  dir_.Write("a.z64", "bytes");
  dir_.MakeDir("locked");
  chmod(dir_.Native("locked").c_str(), 0555);
  chmod(dir_.path().c_str(), 0777);
  std::string w = dir_.windowsPath();
  auto move = [&] {
    return platform_->Move(w + "\\a.z64", w + "\\locked\\a.z64")
               ? 0
               : WindowsErrorCode(platform_->LastError());
  };
  if (geteuid() != 0) {
    EXPECT_EQ(move(), 5);
  } else {
    // Permissions do not bite root: a child running as another user makes the move and
    // reports the error it met in its exit status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(setgid(65534) == 0 && setuid(65534) == 0 ? move() : 99);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 5);
  }
  EXPECT_EQ(dir_.Read("a.z64"), "bytes");
}

TEST_F(PlatformTest, MoveToMissingFolderIsAnotherError) {
  dir_.Write("a.z64", "bytes");
  std::string w = dir_.windowsPath();
  EXPECT_FALSE(platform_->Move(w + "\\a.z64", w + "\\nowhere\\a.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kOther);
  EXPECT_EQ(dir_.Read("a.z64"), "bytes");
}

TEST_F(PlatformTest, CopyNeverReplacesAndLeavesTheSource) {
  dir_.Write("a.z64", "first");
  dir_.Write("b.z64", "second");
  std::string w = dir_.windowsPath();
  EXPECT_FALSE(platform_->Copy(w + "\\a.z64", w + "\\b.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(dir_.Read("b.z64"), "second");
  EXPECT_TRUE(platform_->Copy(w + "\\a.z64", w + "\\c.z64"));
  EXPECT_EQ(dir_.Read("a.z64"), "first");
  EXPECT_EQ(dir_.Read("c.z64"), "first");
}

TEST_F(PlatformTest, EnumerationYieldsEveryEntryWithItsAttributes) {
  dir_.Write("one.z64", "1");
  dir_.Write("two.v64", "22");
  dir_.Write("three.n64", "333");
  dir_.Write(".hidden.z64", "4444");
  dir_.MakeDir("sub");
  ASSERT_EQ(symlink("..", dir_.Native("up").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.Native("pipe.z64").c_str(), 0644), 0);

  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(dir_.windowsPath() + "\\*.*", &entries));
  EXPECT_EQ(Names(entries),
            (std::vector<std::string>{".", "..", ".hidden.z64", "one.z64", "pipe.z64", "sub",
                                      "three.n64", "two.v64", "up"}));
  ScopedCurrentDir cd(dir_.path());
  for (const DirEntry& e : entries) {
    EXPECT_EQ(e.isDots, e.name == "." || e.name == "..") << e.name;
    EXPECT_EQ(e.isHidden, e.name == ".hidden.z64") << e.name;
    EXPECT_EQ(e.isLink, e.name == "up") << e.name;
    EXPECT_EQ(e.isDirectory, e.name == "sub" || e.name == "up" || e.isDots) << e.name;
    // A size not given with the folder is asked for by name.
    uint32_t size = e.size;
    if (!e.sizeKnown && !e.isDirectory) ASSERT_TRUE(platform_->FileSize(e.name, &size)) << e.name;
    if (e.name == "three.n64") EXPECT_EQ(size, 3u);
    if (e.name == "pipe.z64") EXPECT_EQ(size, 0u);
  }

  // One name alone, relative to the current directory.
  ASSERT_TRUE(platform_->Enumerate("two.v64", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "two.v64");
  EXPECT_TRUE(entries[0].sizeKnown);
  EXPECT_EQ(entries[0].size, 2u);
  EXPECT_FALSE(platform_->Enumerate("absent.v64", &entries));
  EXPECT_FALSE(platform_->Enumerate(".\\absent\\*.*", &entries));
}

TEST_F(PlatformTest, FilesOf4GiBOrMoreNeverLookSmall) {
  std::FILE* f = std::fopen(dir_.Native("big.z64").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), (off_t{1} << 32) + 65536), 0);  // sparse: no disk used
  std::fclose(f);
  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(dir_.windowsPath() + "\\big.z64", &entries));
  EXPECT_EQ(entries[0].size, 0xFFFFFFFFu);
  uint32_t size = 0;
  ASSERT_TRUE(platform_->FileSize(dir_.windowsPath() + "\\big.z64", &size));
  EXPECT_EQ(size, 0xFFFFFFFFu);
}

// Names holding a backslash or the escape byte, and a decoy that the backslash would lead to if
// it were taken as a separator: every handed-out name leads back to its own file or folder.
TEST_F(PlatformTest, EveryHandedOutPathLeadsBackToWhereItCameFrom) {
  dir_.Write("games\\n64/a.z64", "real");
  dir_.Write("games/n64/a.z64", "decoy");
  dir_.Write("back\\slash.z64", "slash");
  dir_.Write("esc\x01ape.z64", "escape");
  dir_.Write("esc\x01\\ape.z64", "both");
  const std::string w = dir_.windowsPath();
  ScopedCurrentDir cd(dir_.path());
  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(w + "\\*.*", &entries));
  for (const DirEntry& e : entries) {
    if (e.isDots || e.name == "games") continue;
    EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
    if (e.isDirectory) {
      EXPECT_TRUE(platform_->SetCurrentDir(w + "\\" + e.name)) << e.name;
      std::string here;
      ASSERT_TRUE(platform_->GetCurrentDir(&here));
      EXPECT_EQ(here, w + "\\" + e.name);
      std::FILE* f = platform_->OpenFile("a.z64", "rb");
      ASSERT_NE(f, nullptr);
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, f), 4u);
      EXPECT_STREQ(text, "real");
      std::fclose(f);
      continue;
    }
    std::FILE* f = platform_->OpenFile(w + "\\" + e.name, "rb");
    ASSERT_NE(f, nullptr) << e.name;
    std::fclose(f);
    EXPECT_TRUE(platform_->Move(w + "\\" + e.name, w + "\\moved-" + e.name)) << e.name;
  }
  EXPECT_EQ(dir_.Read("moved-back\\slash.z64"), "slash");
  EXPECT_EQ(dir_.Read("moved-esc\x01ape.z64"), "escape");
  EXPECT_EQ(dir_.Read("moved-esc\x01\\ape.z64"), "both");
  EXPECT_EQ(dir_.Read("games/n64/a.z64"), "decoy");
}

// A working folder deeper than the system hands out in one piece is still told whole, and its
// path leads back to it from anywhere.
TEST_F(PlatformTest, AStartFolderLongerThanTheSystemTakesLeadsBack) {
  ScopedCurrentDir cd(dir_.path());
  const std::string part(200, 'd');
  std::string native = dir_.path();
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
    ASSERT_EQ(chdir(part.c_str()), 0);
    native += "/" + part;
  }
  std::FILE* mark = std::fopen("here.txt", "wb");
  ASSERT_NE(mark, nullptr);
  std::fclose(mark);
  std::string start;
  ASSERT_TRUE(platform_->GetCurrentDir(&start));
  EXPECT_EQ(start, testing::WindowsForm(native));
  ASSERT_TRUE(platform_->SetCurrentDir(dir_.windowsPath()));
  ASSERT_TRUE(platform_->SetCurrentDir(start));
  std::FILE* f = platform_->OpenFile(start + "\\here.txt", "rb");
  EXPECT_NE(f, nullptr);
  if (f != nullptr) std::fclose(f);
  // Taken down by hand: the temporary folder's own removal works by whole paths.
  ASSERT_TRUE(platform_->SetCurrentDir(start));
  unlink("here.txt");
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(part.c_str());
  }
}

// The start folder and the program's folder, once held, are found by the paths they were held
// under after the walk has been handed more current folders than it keeps open, and after both
// have been moved away.
TEST_F(PlatformTest, HeldFoldersOutlastADeepWalkAndAMove) {
  std::string chain = "start";
  for (int depth = 0; depth < 70; ++depth)
    chain += "/d";
  dir_.Write(chain + "/a.z64", "image");
  dir_.Write("start/N64Have.txt", "start");
  dir_.Write("bin/VornInfo.cfg", "program");
  const std::string program = dir_.windowsPath() + "\\bin\\";
  ScopedCurrentDir cd(dir_.Native("start"));
  std::string start;
  ASSERT_TRUE(platform_->GetCurrentDir(&start));
  ASSERT_TRUE(platform_->HoldFolder(start));
  ASSERT_TRUE(platform_->HoldFolder(program));
  // The walk asks where it is in every folder it enters.
  for (int depth = 0; depth < 70; ++depth) {
    ASSERT_TRUE(platform_->SetCurrentDir(".\\d"));
    std::string here;
    ASSERT_TRUE(platform_->GetCurrentDir(&here));
  }
  ASSERT_EQ(rename(dir_.Native("start").c_str(), dir_.Native("start-moved").c_str()), 0);
  ASSERT_EQ(rename(dir_.Native("bin").c_str(), dir_.Native("bin-moved").c_str()), 0);

  ASSERT_TRUE(platform_->SetCurrentDir(start));
  uint32_t size = 0;
  EXPECT_TRUE(platform_->FileSize("N64Have.txt", &size));
  EXPECT_TRUE(platform_->FileSize(program + "VornInfo.cfg", &size));
  EXPECT_EQ(size, 7u);
  EXPECT_TRUE(platform_->MakeDir(program + "made"));
  EXPECT_TRUE(dir_.Exists("bin-moved/made"));
  EXPECT_FALSE(dir_.Exists("bin"));
}

TEST_F(PlatformTest, OnlyRegularFilesAreOpenedAndNoneWaits) {
  ASSERT_EQ(mkfifo(dir_.Native("pipe.z64").c_str(), 0666), 0);
  ASSERT_EQ(symlink("pipe.z64", dir_.Native("link.z64").c_str()), 0);
  const std::string w = dir_.windowsPath();
  for (const std::string& path : {w + "\\pipe.z64", w + "\\link.z64", std::string("\\dev\\null")}) {
    for (const char* mode : {"rb", "r", "wb", "ab", "r+b", "wbn"}) {
      std::FILE* f = platform_->OpenFile(path, mode);
      EXPECT_EQ(f, nullptr) << path << " " << mode;
      if (f != nullptr) std::fclose(f);
    }
  }
  // A link is refused with "n", followed without it.
  dir_.Write("file.txt", "kept");
  ASSERT_EQ(symlink("file.txt", dir_.Native("file-link.txt").c_str()), 0);
  EXPECT_EQ(platform_->OpenFile(w + "\\file-link.txt",
                                "ab"
                                "n"),
            nullptr);
  std::FILE* f = platform_->OpenFile(w + "\\file-link.txt", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Writing cuts a file only once it is known to be a regular one.
  f = platform_->OpenFile(w + "\\file.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(dir_.Read("file.txt"), "");
}

// A move to another file system copies, then removes the original; the copy takes its name only
// when complete, and a link stays a link.
TEST_F(PlatformTest, MovesAcrossFileSystemsNeverLeaveAShortFileUnderTheRealName) {
  TempDir other;
  other.MakeDir("disk");
  testing::ScopedTmpfs disk(other.Native("disk"), "64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string here = dir_.windowsPath(), there = other.windowsPath() + "\\disk";

  dir_.Write("small.z64", "small");
  EXPECT_TRUE(platform_->Move(here + "\\small.z64", there + "\\small.z64"));
  EXPECT_FALSE(dir_.Exists("small.z64"));
  EXPECT_EQ(other.Read("disk/small.z64"), "small");

  ASSERT_EQ(symlink("elsewhere/target", dir_.Native("link.z64").c_str()), 0);
  EXPECT_TRUE(platform_->Move(here + "\\link.z64", there + "\\link.z64"));
  char target[64] = {};
  EXPECT_GT(readlink(other.Native("disk/link.z64").c_str(), target, sizeof target), 0);
  EXPECT_STREQ(target, "elsewhere/target");

  // Larger than the disk: the move fails, the original stays, nothing is left over there.
  dir_.Write("big.z64", std::string(256 * 1024, 'x'));
  EXPECT_FALSE(platform_->Move(here + "\\big.z64", there + "\\big.z64"));
  EXPECT_EQ(dir_.Read("big.z64").size(), 256u * 1024);
  EXPECT_EQ(other.Tree(), (std::vector<std::string>{"disk/", "disk/link.z64", "disk/small.z64"}));

  // An existing target is never replaced, on another file system either.
  dir_.Write("small.z64", "again");
  EXPECT_FALSE(platform_->Move(here + "\\small.z64", there + "\\small.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(dir_.Read("small.z64"), "again");
  EXPECT_EQ(other.Read("disk/small.z64"), "small");
}

TEST_F(PlatformTest, DirectoriesAreSeenInWindowsForm) {
  dir_.MakeDir("sub");
  ScopedCurrentDir cd(dir_.path());
  std::string cwd;
  ASSERT_TRUE(platform_->GetCurrentDir(&cwd));
  EXPECT_EQ(cwd, dir_.windowsPath());
  EXPECT_TRUE(platform_->SetCurrentDir(".\\sub"));
  ASSERT_TRUE(platform_->GetCurrentDir(&cwd));
  EXPECT_EQ(cwd, dir_.windowsPath() + "\\sub");
  EXPECT_FALSE(platform_->SetCurrentDir(".\\missing"));
  ASSERT_TRUE(platform_->GetCurrentDir(&cwd));
  EXPECT_EQ(cwd, dir_.windowsPath() + "\\sub");

  std::string program = platform_->ProgramPath();
  EXPECT_EQ(program.front(), '\\');
  EXPECT_EQ(program.find('/'), std::string::npos);
  EXPECT_NE(program.find("vorn_tests"), std::string::npos);
}

TEST_F(PlatformTest, MakeDirReportsAnExistingFolder) {
  std::string w = dir_.windowsPath();
  EXPECT_TRUE(platform_->MakeDir(w + "\\N64Ren"));
  EXPECT_FALSE(platform_->MakeDir(w + "\\N64Ren"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_FALSE(platform_->MakeDir(w + "\\a\\b"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kOther);
}

TEST_F(PlatformTest, OpenFileTakesWindowsPathsAndRefusesFolders) {
  dir_.Write("sub/file.txt", "text");
  std::FILE* f = platform_->OpenFile(dir_.windowsPath() + "\\sub\\file.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
  std::fclose(f);
  EXPECT_EQ(platform_->OpenFile(dir_.windowsPath() + "\\sub", "rb"), nullptr);
}

TEST_F(PlatformTest, ExclusiveCreationRefusesEveryExistingName) {
  const std::string w = dir_.windowsPath();
  dir_.Write("file", "kept");
  ASSERT_EQ(symlink("elsewhere", dir_.Native("dangling").c_str()), 0);
  for (const char* name : {"file", "dangling"}) {
    EXPECT_EQ(platform_->OpenFile(w + "\\" + name, "wbx"), nullptr) << name;
    EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists) << name;
  }
  EXPECT_EQ(dir_.Read("file"), "kept");
  EXPECT_FALSE(dir_.Exists("elsewhere"));
  std::FILE* f = platform_->OpenFile(w + "\\new", "wbx");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(PlatformTest, FinalPathFollowsEveryLinkToTheFileItStandsFor) {
  dir_.MakeDir("real/sub");
  dir_.Write("real/sub/data.db", "x");
  ASSERT_EQ(symlink("real", dir_.Native("via").c_str()), 0);
  ASSERT_EQ(symlink("sub/data.db", dir_.Native("real/link.db").c_str()), 0);
  ASSERT_EQ(symlink("../link.db", dir_.Native("real/sub/chain.db").c_str()), 0);
  ASSERT_EQ(symlink("sub/absent.db", dir_.Native("real/dangling.db").c_str()), 0);
  const std::string w = dir_.windowsPath();
  const std::string data = w + "\\real\\sub\\data.db";
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"\\real\\sub\\data.db", data},
      {"\\via\\link.db", data},                              // a linked folder and a linked file
      {"\\real\\sub\\chain.db", data},                       // a link to a link
      {"\\via\\sub\\new.db", w + "\\real\\sub\\new.db"},     // not there yet
      {"\\via\\dangling.db", w + "\\real\\sub\\absent.db"},  // a link to nothing yet
  };
  for (const Case& c : cases) {
    std::string resolved;
    EXPECT_TRUE(platform_->FinalPath(w + c.path, &resolved)) << c.path;
    EXPECT_EQ(resolved, c.expected) << c.path;
  }
  std::string resolved;
  EXPECT_FALSE(platform_->FinalPath(w + "\\missing\\x.db", &resolved));
  ASSERT_EQ(symlink("loop", dir_.Native("loop").c_str()), 0);
  EXPECT_FALSE(platform_->FinalPath(w + "\\loop", &resolved));
}

// A link's text comes back as the program spells paths, whatever its length: a name with a
// backslash as every listed name has it, an absolute path in Windows form.
TEST_F(PlatformTest, ReadLinkGivesTheTextInTheProgramsForm) {
  dir_.Write("file.z64", "x");
  const std::string w = dir_.windowsPath();
  const std::string longName(300, 'n');
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"sub/a.z64", "sub\\a.z64"},
      {"odd\\name.z64", "odd\x01/name.z64"},
      {dir_.Native("file.z64"), w + "\\file.z64"},
      {"../" + longName, "..\\" + longName},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "link" + std::to_string(i);
    ASSERT_EQ(symlink(cases[i].text.c_str(), dir_.Native(name).c_str()), 0);
    std::string text;
    EXPECT_TRUE(platform_->ReadLink(w + "\\" + name, &text)) << cases[i].text;
    EXPECT_EQ(text, cases[i].expected);
  }
  std::string text;
  EXPECT_FALSE(platform_->ReadLink(w + "\\file.z64", &text));
  EXPECT_FALSE(platform_->ReadLink(w + "\\missing", &text));
}

TEST_F(PlatformTest, LockIsExclusiveUntilTheFileIsClosed) {
  const std::string path = dir_.windowsPath() + "\\lock";
  std::FILE* first = platform_->OpenFile(path, "ab");
  std::FILE* second = platform_->OpenFile(path, "ab");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(platform_->LockFile(first, 0));
  EXPECT_FALSE(platform_->LockFile(second, 50));  // waits, then gives up
  std::fclose(first);
  EXPECT_TRUE(platform_->LockFile(second, 0));
  std::fclose(second);
}

TEST_F(PlatformTest, LibrariesAreFoundByName) {
  void* zlib = platform_->OpenLibrary(VORN_ZLIB_NAME);
  ASSERT_NE(zlib, nullptr);
  EXPECT_NE(platform_->FindSymbol(zlib, "gzopen"), nullptr);
  EXPECT_EQ(platform_->FindSymbol(zlib, "no_such_function"), nullptr);
  platform_->CloseLibrary(zlib);
  EXPECT_EQ(platform_->OpenLibrary("libz-vorn-absent.so.0"), nullptr);
}

// Where the system reads files in batches, a batch gives what opening and reading each file
// gives: regular files only (none waits), the identity of the file opened, its first bytes, and
// the rest of a larger one still to read; no descriptor is left behind.
TEST_F(PlatformTest, ABatchReadGivesWhatOpeningAndReadingEachFileGives) {
  constexpr size_t kCapacity = 64 * 1024;
  std::unique_ptr<BatchReader> reader = platform_->OpenBatchReader(4);
  if (reader == nullptr) GTEST_SKIP() << "this system offers no batch reads; OpenInput serves";
  auto pattern = [](size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
      bytes[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed) * 7 + i / 977) & 0xFF);
    return bytes;
  };
  const std::map<std::string, std::string> files = {
      {"small.z64", pattern(1000, 1)},
      {"fits.z64", pattern(kCapacity, 2)},
      {"big.z64", pattern(3 * kCapacity + 10, 3)},
      {"empty.z64", ""},
      {"cold.z64", pattern(2 * kCapacity, 4)},
  };
  for (const auto& [name, bytes] : files)
    dir_.Write(name, bytes);
  // A file no longer in memory is read from the disk (the ring may give up on it part way).
  const int cold = open(dir_.Native("cold.z64").c_str(), O_RDONLY);
  ASSERT_GE(cold, 0);
  fdatasync(cold);
  posix_fadvise(cold, 0, 0, POSIX_FADV_DONTNEED);
  close(cold);
  ASSERT_EQ(symlink("small.z64", dir_.Native("link.z64").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.Native("pipe.z64").c_str(), 0666), 0);
  dir_.MakeDir("folder.z64");
  ScopedCurrentDir cd(dir_.path());

  // More files than the reader was made for, by bare names and by full path.
  const std::vector<std::pair<std::string, std::string>> batch = {
      {"small.z64", "small.z64"}, {"big.z64", "big.z64"},
      {"missing.z64", ""},        {"pipe.z64", ""},
      {"empty.z64", "empty.z64"}, {"fits.z64", "fits.z64"},
      {"folder.z64", ""},         {"link.z64", "small.z64"},
      {"cold.z64", "cold.z64"},   {dir_.windowsPath() + "\\big.z64", "big.z64"},
  };
  const size_t openBefore = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator());
  std::vector<std::string> room(batch.size(), std::string(kCapacity, 'x'));
  std::vector<BatchFile> read(batch.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    read[i].path = batch[i].first;
    read[i].into = reinterpret_cast<uint8_t*>(room[i].data());
    read[i].capacity = kCapacity;
  }
  reader->Read(read.data(), read.size());
  for (size_t i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE(batch[i].first);
    const BatchFile& f = read[i];
    EXPECT_TRUE(f.tried);
    const std::string& target = batch[i].second;
    EXPECT_EQ(f.opened, !target.empty());
    if (target.empty()) continue;
    const std::string& bytes = files.at(target);
    FileIdentity identity;
    ASSERT_TRUE(platform_->IdentifyFile(target, &identity));
    EXPECT_EQ(f.identity, identity);
    ASSERT_EQ(f.got, std::min(kCapacity, bytes.size()));
    EXPECT_EQ(room[i].substr(0, f.got), bytes.substr(0, f.got));
    EXPECT_EQ(f.rest != nullptr, bytes.size() > kCapacity);
    if (f.rest != nullptr) {
      std::string rest(bytes.size(), '\0');
      const size_t n = f.rest->Read(rest.data(), rest.size());
      EXPECT_EQ(rest.substr(0, n), bytes.substr(kCapacity));
    }
  }
  read.clear();  // the rests closed
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(openBefore));
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(ReadTextLine, TakesWindowsLineEndsAsTextModeDoes) {
  std::FILE* f = std::tmpfile();
  std::fputs("one\r\ntwo\n\r\n\rthree\r", f);
  std::rewind(f);
  char line[8];
  std::vector<std::string> lines;
  while (ReadTextLine(line, sizeof line, f) != nullptr)
    lines.push_back(line);
  std::fclose(f);
  EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "\n", "\rthree\r"}));
}

}  // namespace
}  // namespace vorn
