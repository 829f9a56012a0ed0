// The preview platform against the real one: the same steps on two copies of a small tree must
// meet the same answers, and the preview's copy must stay as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "platform/preview_platform.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;

void BuildTree(const TempDir& dir) {
  dir.Write("a.z64", "A");
  dir.Write("b.z64", "B");
  dir.Write("dir/c.z64", "C");
  symlink("missing", dir.Native("dangling.z64").c_str());
}

// Every file the platform shows in the folder and one level below, with its bytes.
std::map<std::string, std::string> Shown(Platform& platform) {
  std::map<std::string, std::string> shown;
  std::vector<DirEntry> top;
  platform.Enumerate(".\\*.*", &top);
  for (const DirEntry& e : top) {
    if (e.isDots || e.isLink) continue;
    std::vector<std::string> names;
    if (e.isDirectory) {
      std::vector<DirEntry> inner;
      platform.Enumerate(e.name + "\\*.*", &inner);
      shown[e.name + "\\"] = "";
      for (const DirEntry& i : inner) {
        if (!i.isDots) names.push_back(e.name + "\\" + i.name);
      }
    } else {
      names.push_back(e.name);
    }
    for (const std::string& name : names) {
      std::string bytes;
      if (std::FILE* f = platform.OpenFile(name, "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
          bytes += static_cast<char>(c);
        std::fclose(f);
      }
      shown[name] = bytes;
    }
  }
  return shown;
}

std::map<std::string, std::string> OnDisk(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Tree()) {
    files[name] = name.back() == '/' || name == "dangling.z64" ? "" : dir.Read(name);
  }
  return files;
}

enum class Op { kMove, kCopy, kMakeDir };

struct Step {
  Op op;
  const char* from;
  const char* to;
  int result;  // 0 for success, else the Windows error code
  const char* why;
};

// clang-format off
const Step kSteps[] = {
    {Op::kMove, "a.z64", "b.z64", 183, "a file of the name"},
    {Op::kMove, "a.z64", "dir", 183, "a folder of the name"},
    {Op::kMove, "a.z64", "dangling.z64", 183, "a link to nothing"},
    {Op::kMove, "a.z64", "none\\a.z64", 31, "no such folder"},
    {Op::kMove, "a.z64", "b.z64\\a.z64", 31, "a file on the way"},
    {Op::kMove, "a.z64", ".\\a.z64", 0, "its own name"},
    {Op::kMove, "a.z64", "x.z64", 0, "a free name"},
    {Op::kMove, "a.z64", "y.z64", 31, "moved away already"},
    {Op::kMove, "b.z64", "a.z64", 0, "a name moved away from"},
    {Op::kMove, "dir\\c.z64", "x.z64", 183, "a name moved onto"},
    {Op::kMakeDir, "new", "", 0, "a new folder"},
    {Op::kMakeDir, "new", "", 183, "the folder again"},
    {Op::kMakeDir, "x.z64", "", 183, "a moved file's name"},
    {Op::kMove, "x.z64", "new\\x.z64", 0, "into the new folder"},
    {Op::kCopy, "a.z64", "new\\x.z64", 183, "a copy onto a moved file"},
    {Op::kCopy, "a.z64", "new\\b.z64", 0, "a copy into the new folder"},
    {Op::kMove, "dir\\c.z64", "x.z64", 0, "a name freed again"},
    {Op::kMakeDir, "new\\sub", "", 0, "a folder in the new folder"},
    {Op::kMove, "new\\b.z64", "new\\sub\\..\\..\\b.z64", 0, "through dot dot"},
};
// clang-format on

int Apply(Platform& platform, const Step& step) {
  bool done = false;
  switch (step.op) {
    case Op::kMove:
      done = platform.Move(step.from, step.to);
      break;
    case Op::kCopy:
      done = platform.Copy(step.from, step.to);
      break;
    case Op::kMakeDir:
      done = platform.MakeDir(step.from);
      break;
  }
  return done ? 0 : WindowsErrorCode(platform.LastError());
}

TEST(PreviewPlatformTest, AnswersAsTheSystemDoesAndChangesNothing) {
  std::unique_ptr<Platform> system = MakeSystemPlatform();
  TempDir realDir, previewDir;
  BuildTree(realDir);
  BuildTree(previewDir);
  const auto before = OnDisk(previewDir);

  std::map<std::string, std::string> real, shown;
  {
    ScopedCurrentDir cd(realDir.path());
    for (const Step& step : kSteps) {
      EXPECT_EQ(Apply(*system, step), step.result) << "system: " << step.why;
    }
    real = Shown(*system);
  }
  {
    ScopedCurrentDir cd(previewDir.path());
    PreviewPlatform preview(*system);
    for (const Step& step : kSteps) {
      EXPECT_EQ(Apply(preview, step), step.result) << "preview: " << step.why;
    }
    shown = Shown(preview);
  }
  EXPECT_EQ(shown, real);
  EXPECT_EQ(OnDisk(previewDir), before);
}

TEST(PreviewPlatformTest, FoldersAndFilesOfTheOverlayCanBeEnteredWrittenAndRead) {
  std::unique_ptr<Platform> system = MakeSystemPlatform();
  TempDir dir;
  BuildTree(dir);
  dir.Write("log.txt", "old\n");
  const auto before = OnDisk(dir);
  ScopedCurrentDir cd(dir.path());
  PreviewPlatform preview(*system);
  const std::string start = dir.windowsPath();

  ASSERT_TRUE(preview.MakeDir("new"));
  ASSERT_TRUE(preview.Move("a.z64", "new\\a.z64"));
  ASSERT_TRUE(preview.SetCurrentDir("new"));
  std::string here;
  ASSERT_TRUE(preview.GetCurrentDir(&here));
  EXPECT_EQ(here, start + "\\new");
  uint32_t size = 0;
  EXPECT_TRUE(preview.FileSize("a.z64", &size));
  EXPECT_EQ(size, 1u);
  EXPECT_TRUE(preview.Move("a.z64", "..\\b2.z64"));
  ASSERT_TRUE(preview.SetCurrentDir(start));

  // Writing goes to memory: an appended file keeps its old bytes in the overlay, and only the
  // new ones count as written. An exclusive creation fails on a name the overlay holds.
  std::FILE* log = preview.OpenFile("log.txt", "an");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(preview.LockFile(log, 0));
  std::fputs("new\n", log);
  std::fclose(log);
  EXPECT_EQ(preview.WrittenBytes(start + "\\log.txt"), "new\n");
  std::FILE* read = preview.OpenFile("log.txt", "r");
  ASSERT_NE(read, nullptr);
  char text[16] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof text, read), 8u);
  std::fclose(read);
  EXPECT_STREQ(text, "old\nnew\n");
  EXPECT_EQ(preview.OpenFile("b2.z64", "wbx"), nullptr);
  EXPECT_EQ(preview.LastError(), PlatformError::kAlreadyExists);
  EXPECT_EQ(preview.OpenFile("dangling.z64", "wn"), nullptr);

  std::FILE* temporary = preview.OpenFile("db.tmp", "wbx");
  ASSERT_NE(temporary, nullptr);
  std::fputs("DB", temporary);
  std::fclose(temporary);
  EXPECT_TRUE(preview.Replace("db.tmp", "b.z64"));
  std::vector<DirEntry> entries;
  ASSERT_TRUE(preview.Enumerate("*.*", &entries));
  std::vector<std::string> names;
  for (const DirEntry& e : entries)
    names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "b.z64", "b2.z64", "dangling.z64", "dir",
                                             "log.txt", "new"}));
  EXPECT_TRUE(preview.FileSize("b.z64", &size));
  EXPECT_EQ(size, 2u);

  EXPECT_EQ(OnDisk(dir), before);
}

}  // namespace
}  // namespace vorn
