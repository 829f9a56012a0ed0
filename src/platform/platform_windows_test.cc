// Contract of the platform layer on Windows, against the real file system in a fresh folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

class WindowsPlatformTest : public ::testing::Test {
 protected:
  // Joins a name to the fresh folder's Windows path with a backslash, so each call passes a full
  // path and none depends on the current folder.
  std::string W(const std::string& relative) const { return dir_.windowsPath() + "\\" + relative; }
  std::unique_ptr<Platform> platform_ = MakeSystemPlatform();
  TempDir dir_;
};

TEST_F(WindowsPlatformTest, MoveAndCopyNeverReplaceAndSayWhy) {
  dir_.Write("a.z64", "first");
  dir_.Write("b.z64", "second");
  // Both names exist, so Move must refuse rather than overwrite; the reads below show that neither
  // file changed.
  EXPECT_FALSE(platform_->Move(W("a.z64"), W("b.z64")));
  EXPECT_EQ(WindowsErrorCode(platform_->LastError()), 183);
  EXPECT_FALSE(platform_->Copy(W("a.z64"), W("b.z64")));
  // The last error is kept per thread, so reading it right after a call gives that call's error.
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(dir_.Read("a.z64"), "first");
  EXPECT_EQ(dir_.Read("b.z64"), "second");

  EXPECT_TRUE(platform_->Copy(W("a.z64"), W("c.z64")));
  EXPECT_TRUE(platform_->Move(W("a.z64"), W("d.z64")));
  EXPECT_FALSE(dir_.Exists("a.z64"));
  EXPECT_EQ(dir_.Read("c.z64"), "first");
  EXPECT_EQ(dir_.Read("d.z64"), "first");
  // A missing source fails the copy and leaves no target behind.
  EXPECT_FALSE(platform_->Copy(W("missing.z64"), W("e.z64")));
  EXPECT_FALSE(dir_.Exists("e.z64"));

  // Only the program's own rewrite replaces.
  EXPECT_TRUE(platform_->Replace(W("c.z64"), W("b.z64")));
  // b.z64 was a regular file with one link, so Replace's check let the move overwrite it with
  // c.z64's bytes.
  EXPECT_EQ(dir_.Read("b.z64"), "first");
  EXPECT_TRUE(platform_->Remove(W("b.z64")));
  EXPECT_FALSE(dir_.Exists("b.z64"));

  EXPECT_TRUE(platform_->MakeDir(W("sub")));
  // A second MakeDir on the same name fails, because CreateDirectoryA refuses an existing folder.
  EXPECT_FALSE(platform_->MakeDir(W("sub")));
  EXPECT_EQ(WindowsErrorCode(platform_->LastError()), 183);
}

TEST_F(WindowsPlatformTest, EnumerationGivesEveryEntryInNameOrderWithItsAttributes) {
  dir_.Write("b.v64", "12345");
  dir_.Write("A.z64", "1");
  dir_.Write("c.n64", "123");
  dir_.MakeDir("Sub");
  ASSERT_TRUE(SetFileAttributesA(W("c.n64").c_str(), FILE_ATTRIBUTE_HIDDEN));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(dir_.windowsPath() + "\\*.*", &entries));
  // Six entries: the finder reports "." and ".." for a pattern over a folder's contents, then the
  // three files and Sub.
  ASSERT_EQ(entries.size(), 6u);
  // With case ignored, "." and ".." sort before letters, "A.z64" before "b.v64", and "Sub" after
  // "c.n64"; a plain byte compare would put "A.z64" and "Sub" before "b.v64".
  const char* names[] = {".", "..", "A.z64", "b.v64", "c.n64", "Sub"};
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].name, names[i]);
  EXPECT_TRUE(entries[0].isDots && entries[1].isDots && !entries[2].isDots);
  EXPECT_EQ(entries[3].size, 5u);
  EXPECT_TRUE(entries[4].isHidden);
  EXPECT_FALSE(entries[3].isHidden);
  EXPECT_TRUE(entries[5].isDirectory);
  EXPECT_FALSE(entries[3].isDirectory);

  // A pattern that names one file gives just that entry, with its size.
  ASSERT_TRUE(platform_->Enumerate(W("b.v64"), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].size, 5u);
  // No match makes FindFirstFileExA fail, so Enumerate returns false.
  EXPECT_FALSE(platform_->Enumerate(W("none.v64"), &entries));
}

// Sizes take both halves of what the system gives and saturate; a cut to the low 32 bits would
// make a file of 4 GiB and 5 bytes look like one of 5.
TEST_F(WindowsPlatformTest, FilesOf4GiBOrMoreNeverLookSmall) {
  dir_.Write("small.z64", "12345");
  dir_.Write("huge.z64", "");
  HANDLE file = CreateFileA(W("huge.z64").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end;
  // 2^32 + 5 = 4294967301 bytes; SetEndOfFile grows the file without any data being written.
  end.QuadPart = (int64_t{1} << 32) + 5;
  const bool grown = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  ASSERT_TRUE(grown);

  uint32_t size = 0;
  ASSERT_TRUE(platform_->FileSize(W("huge.z64"), &size));
  // Both halves are joined before saturating, so the result is 0xFFFFFFFF and not the low half's
  // 5.
  EXPECT_EQ(size, 0xFFFFFFFFu);
  ASSERT_TRUE(platform_->FileSize(W("small.z64"), &size));
  EXPECT_EQ(size, 5u);
  EXPECT_FALSE(platform_->FileSize(W("none.z64"), &size));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(platform_->Enumerate(dir_.windowsPath() + "\\*.*", &entries));
  // Each entry from the finder, including the dots and folders, is marked sizeKnown.
  for (const DirEntry& e : entries) {
    EXPECT_TRUE(e.sizeKnown) << e.name;
    if (e.name == "huge.z64") EXPECT_EQ(e.size, 0xFFFFFFFFu);
  }
}

// Replace is for the program's own rewritten files: a folder under the target's name stays, and
// neither a copy nor a move leaves its temporary file behind.
TEST_F(WindowsPlatformTest, ReplaceTakesOnlyARegularFileAndNothingTemporaryStays) {
  dir_.Write("new.db", "new");
  dir_.MakeDir("VornN64.db");
  // OpenForAttributes opens the folder, IsPlainFile refuses it, and Replace reports
  // ERROR_ALREADY_EXISTS, which maps to kAlreadyExists.
  EXPECT_FALSE(platform_->Replace(W("new.db"), W("VornN64.db")));
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_TRUE(dir_.Exists("VornN64.db"));
  EXPECT_TRUE(platform_->Copy(W("new.db"), W("copy.db")));
  EXPECT_TRUE(platform_->Move(W("copy.db"), W("moved.db")));
  EXPECT_FALSE(platform_->Copy(W("new.db"), W("VornN64.db")));
  // Only these three names remain, so no temporary file outlived the copy or the move; the
  // trailing slash marks the folder.
  EXPECT_EQ(dir_.Tree(), (std::vector<std::string>{"VornN64.db/", "moved.db", "new.db"}));
}

TEST_F(WindowsPlatformTest, OpensOnlyRegularFilesAndCreatesExclusivelyWhereAsked) {
  dir_.Write("old.db", "old");
  // "wbx" asks for CREATE_NEW with no truncate, so CreateFileA fails on the existing file and its
  // bytes stay.
  EXPECT_EQ(platform_->OpenFile(W("old.db"), "wbx"), nullptr);
  EXPECT_EQ(platform_->LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(dir_.Read("old.db"), "old");
  std::FILE* created = platform_->OpenFile(W("new.db"), "wbx");
  ASSERT_NE(created, nullptr);
  std::fclose(created);

  // Neither a folder nor a device is a file.
  dir_.MakeDir("folder");
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileA cannot open a folder in any mode.
  EXPECT_EQ(platform_->OpenFile(W("folder"), "rb"), nullptr);
  EXPECT_EQ(platform_->OpenFile(W("folder"), "w"), nullptr);
  // Where CreateFileA does open a device, GetFileType is not FILE_TYPE_DISK, so IsPlainFile
  // refuses it before any truncation.
  for (const char* device : {"NUL", "CON", "\\\\.\\NUL"}) {
    std::FILE* file = platform_->OpenFile(device, "w");
    EXPECT_EQ(file, nullptr) << device;
    // Closes the stream only when the expectation has already failed, so a wrongly opened device
    // is not left open.
    if (file != nullptr) std::fclose(file);
  }
}

TEST_F(WindowsPlatformTest, TextModeWritesCrLfAndWIsEmptiedAOnlyAppended) {
  std::FILE* file = platform_->OpenFile(W("N64Log.txt"), "w");
  ASSERT_NE(file, nullptr);
  // With no 'b' the descriptor gets _O_TEXT, so each "\n" is written as CR LF.
  std::fputs("one\n", file);
  std::fclose(file);
  // "a" uses OPEN_ALWAYS with _O_APPEND and no truncation, so "two" follows "one".
  file = platform_->OpenFile(W("N64Log.txt"), "a");
  ASSERT_NE(file, nullptr);
  std::fputs("two\n", file);
  std::fclose(file);
  EXPECT_EQ(dir_.Read("N64Log.txt"), "one\r\ntwo\r\n");

  file = platform_->OpenFile(W("N64Log.txt"), "r");
  ASSERT_NE(file, nullptr);
  char line[8];
  // Eight bytes hold "one\n" and its terminator; text mode has already dropped the CR.
  ASSERT_NE(ReadTextLine(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "one\n");
  std::fclose(file);

  // "wb" truncates through SetEndOfFile at position 0 and writes "\n" as a single byte.
  file = platform_->OpenFile(W("N64Log.txt"), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("x\n", file);
  std::fclose(file);
  EXPECT_EQ(dir_.Read("N64Log.txt"), "x\n");
}

TEST_F(WindowsPlatformTest, DirectoriesAndPathsAreTheSystemsOwn) {
  std::string before;
  ASSERT_TRUE(platform_->GetCurrentDir(&before));
  ASSERT_GE(before.size(), 3u);
  // GetCurrentDirectoryA gives a drive form such as "C:\" with backslashes.
  EXPECT_EQ(before.substr(1, 2), ":\\");
  dir_.MakeDir("sub");
  {
    ScopedCurrentDir cd(dir_.path());
    // A relative name that does not exist fails and leaves the current folder unchanged.
    EXPECT_FALSE(platform_->SetCurrentDir("missing"));
    std::string now;
    ASSERT_TRUE(platform_->GetCurrentDir(&now));
    EXPECT_EQ(now, dir_.windowsPath());
    EXPECT_TRUE(platform_->SetCurrentDir("sub"));
    ASSERT_TRUE(platform_->GetCurrentDir(&now));
    EXPECT_EQ(now, dir_.windowsPath() + "\\sub");
  }
  const std::string program = platform_->ProgramPath();
  ASSERT_GT(program.size(), 4u);
  EXPECT_EQ(program.substr(program.size() - 4), ".exe");
  // GetModuleFileNameA gives the program's path with backslashes only.
  EXPECT_EQ(program.find('/'), std::string::npos);

  dir_.Write("game.z64", "x");
  std::string final;
  // An existing name goes through GetFinalPathNameByHandleA, whose "\\?\" prefix PlainFinalPath
  // strips again.
  ASSERT_TRUE(platform_->FinalPath(W("game.z64"), &final));
  EXPECT_EQ(final, W("game.z64"));
  // A name not there yet gets the final path of its folder plus the name.
  ASSERT_TRUE(platform_->FinalPath(W("new.db"), &final));
  EXPECT_EQ(final, W("new.db"));
  // The folder itself is missing, so no final path can be formed and FinalPath returns false.
  EXPECT_FALSE(platform_->FinalPath(W("none\\new.db"), &final));
}

TEST_F(WindowsPlatformTest, ALockIsHeldAgainstASecondOpenerUntilClosed) {
  std::FILE* first = platform_->OpenFile(W("VornN64.db.lock"), "a");
  // Both opens succeed because OpenFile shares reading and writing.
  std::FILE* second = platform_->OpenFile(W("VornN64.db.lock"), "a");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(platform_->LockFile(first, 0));
  // The second handle retries every 20 ms until its 100 ms deadline, then fails with the lock
  // violation.
  EXPECT_FALSE(platform_->LockFile(second, 100));
  // Closing the stream closes its handle, which releases the lock it held.
  std::fclose(first);
  EXPECT_TRUE(platform_->LockFile(second, 1000));
  std::fclose(second);
}

// What the read-ahead threads compare: the same file gives the same identity, another file or
// new data another one, and the times are the system clock's (nanoseconds since 1970).
TEST_F(WindowsPlatformTest, OpenFilesAreToldApartByTheirIdentity) {
  dir_.Write("a.z64", "first");
  dir_.Write("b.z64", "first");
  // Opens, identifies and closes in one step, so no handle stays open between comparisons.
  auto identify = [&](const char* name) {
    FileIdentity identity;
    std::FILE* file = platform_->OpenFile(W(name), "rb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return identity;
    EXPECT_TRUE(platform_->IdentifyOpenFile(file, &identity));
    std::fclose(file);
    return identity;
  };
  const FileIdentity a = identify("a.z64");
  EXPECT_EQ(a.size, 5u);
  EXPECT_EQ(identify("a.z64"), a);
  // Equal bytes, but a different file index, so the identities differ.
  EXPECT_NE(identify("b.z64"), a);
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // UnixNanoseconds removes the 1601-to-1970 offset; ten minutes of slack allows for clock drift.
  EXPECT_LT(std::llabs(now - a.modified), int64_t{600} * 1000000000);
  // The rewrite keeps the size at 5, so only the write and change times can tell it apart; the
  // pause makes them move.
  Sleep(50);
  // "r+b" opens the existing file without truncating it.
  std::FILE* rewrite = platform_->OpenFile(W("a.z64"), "r+b");
  ASSERT_NE(rewrite, nullptr);
  std::fputs("FIRST", rewrite);
  std::fclose(rewrite);
  EXPECT_NE(identify("a.z64"), a);
  EXPECT_GE(platform_->UsableProcessors(), 1);
}

// zlib1.dll sits beside the test program, as beside VornN64.exe; a library that exists only in
// the system's own folder is not taken for one of the program's.
TEST_F(WindowsPlatformTest, LibrariesAreLookedForBesideTheProgramOnly) {
  // OpenLibrary looks for a bare name in the program's folder, where zlib is expected to sit.
  void* zlib = platform_->OpenLibrary(VORN_ZLIB_NAME);
  ASSERT_NE(zlib, nullptr);
  EXPECT_NE(platform_->FindSymbol(zlib, "inflate"), nullptr);
  EXPECT_EQ(platform_->FindSymbol(zlib, "no_such_entry"), nullptr);
  platform_->CloseLibrary(zlib);

  // The system's own search finds version.dll, so the null result below is due only to where
  // OpenLibrary looks.
  ASSERT_NE(LoadLibraryA("version.dll"), nullptr);  // found by the system's own search
  EXPECT_EQ(platform_->OpenLibrary("version.dll"), nullptr);
}

}  // namespace
}  // namespace vorn
