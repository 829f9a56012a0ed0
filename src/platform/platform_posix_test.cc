// Contract of the platform layer, against the real file system in a fresh folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/platform.h"
#include "support/test_context.h"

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
  if (geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not bite";
  dir_.Write("a.z64", "bytes");
  dir_.MakeDir("locked");
  chmod(dir_.Native("locked").c_str(), 0555);
  std::string w = dir_.windowsPath();
  EXPECT_FALSE(platform_->Move(w + "\\a.z64", w + "\\locked\\a.z64"));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAccessDenied);
  EXPECT_EQ(WindowsErrorCode(platform_->LastError()), 5);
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
  dir_.Write("back\\slash.z64", "5");
  ASSERT_EQ(symlink("..", dir_.Native("up").c_str()), 0);

  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(dir_.windowsPath() + "\\*.*", &entries));
  std::vector<std::string> names = Names(entries);
  for (const char* want : {".", "..", "one.z64", "two.v64", "three.n64", ".hidden.z64", "sub",
                           "back\\slash.z64", "up"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  }
  EXPECT_EQ(entries.size(), 9u);
  for (const DirEntry& e : entries) {
    EXPECT_EQ(e.isDots, e.name == "." || e.name == "..") << e.name;
    EXPECT_EQ(e.isHidden, e.name == ".hidden.z64") << e.name;
    EXPECT_EQ(e.unrepresentable, e.name == "back\\slash.z64") << e.name;
    EXPECT_EQ(e.isLink, e.name == "up") << e.name;
    EXPECT_EQ(e.isDirectory, e.name == "sub" || e.name == "up" || e.isDots) << e.name;
    if (e.name == "three.n64") {
      EXPECT_EQ(e.size, 3u);
    }
  }

  // One name alone, relative to the current directory.
  ScopedCurrentDir cd(dir_.path());
  ASSERT_TRUE(platform_->Enumerate("two.v64", &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "two.v64");
  EXPECT_EQ(entries[0].size, 2u);
  EXPECT_FALSE(platform_->Enumerate("absent.v64", &entries));
  EXPECT_FALSE(platform_->Enumerate(".\\absent\\*.*", &entries));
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
