// The preview platform against the real one: the same steps on two copies of a small tree must
// meet the same answers, and the preview's copy must stay as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <utility>
#include <vector>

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

// Links to files the steps below move: relative, absolute, through a linked folder, in a chain,
// into a subfolder, and to a name nothing holds yet.
void BuildLinkedTree(const TempDir& dir) {
  dir.Write("a.z64", "AAAA");
  dir.Write("x.z64", "XX");
  dir.Write("sub/s.z64", "S");
  const std::vector<std::pair<std::string, std::string>> links = {
      {"b.z64", "a.z64"},   {"c.z64", dir.Native("a.z64")},
      {"here", "."},        {"e.z64", "here/a.z64"},
      {"g.z64", "b.z64"},   {"t.z64", "sub/s.z64"},
      {"f.z64", "free.z64"}};
  for (const auto& [name, target] : links) {
    ASSERT_EQ(symlink(target.c_str(), dir.Native(name).c_str()), 0) << name;
  }
}

// What a platform answers for each link: its bytes, size and identity through it, and the kind
// and size the folder lists for it.
std::map<std::string, std::string> LinksSeen(Platform& platform) {
  std::map<std::string, std::string> seen;
  for (const std::string folder : {"", "new\\"}) {
    std::vector<DirEntry> entries;
    platform.Enumerate(folder + "*.*", &entries);
    for (const DirEntry& e : entries) {
      if (!e.isLink || e.isDirectory) continue;
      const std::string name = folder + e.name;
      std::string& line = seen[name];
      line = "listed " + std::to_string(e.size) + ", ";
      if (std::FILE* f = platform.OpenFile(name, "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
          line += static_cast<char>(c);
        std::fclose(f);
      } else {
        line += "cannot open " + std::to_string(WindowsErrorCode(platform.LastError()));
      }
      uint32_t size = 0;
      line += platform.FileSize(name, &size) ? ", size " + std::to_string(size) : ", no size";
      FileIdentity identity;
      line += platform.IdentifyFile(name, &identity) ? ", identified" : ", no identity";
    }
  }
  return seen;
}

// After each step the preview must find every link where the system finds it: a target moved
// away leaves the link dangling, a name another file was moved to leads to that file, and a
// link moved elsewhere leads on from its new folder.
TEST(PreviewPlatformTest, FollowsLinksToWhereTheStepsLeftTheirTargets) {
  const Step kLinkSteps[] = {
      {Op::kMove, "a.z64", "moved.z64", 0, "the target moved away"},
      {Op::kMove, "x.z64", "a.z64", 0, "another file moved to the target's name"},
      {Op::kMove, "sub\\s.z64", "s.z64", 0, "a target in a subfolder moved away"},
      {Op::kMove, "moved.z64", "free.z64", 0, "a file moved to a name nothing held"},
      {Op::kMakeDir, "new", "", 0, "a folder"},
      {Op::kMove, "b.z64", "new\\b.z64", 0, "a link moved from its target's folder"},
      {Op::kCopy, "a.z64", "new\\a.z64", 0, "a file copied to the moved link's target"},
      {Op::kMove, "a.z64", "new\\a2.z64", 0, "the chain's end moved away"},
  };
  std::unique_ptr<Platform> system = MakeSystemPlatform();
  TempDir realDir, previewDir;
  BuildLinkedTree(realDir);
  BuildLinkedTree(previewDir);
  const auto before = OnDisk(previewDir);

  std::vector<std::map<std::string, std::string>> real, shown;
  {
    ScopedCurrentDir cd(realDir.path());
    for (const Step& step : kLinkSteps) {
      EXPECT_EQ(Apply(*system, step), step.result) << "system: " << step.why;
      real.push_back(LinksSeen(*system));
    }
  }
  {
    ScopedCurrentDir cd(previewDir.path());
    PreviewPlatform preview(*system);
    for (const Step& step : kLinkSteps) {
      EXPECT_EQ(Apply(preview, step), step.result) << "preview: " << step.why;
      shown.push_back(LinksSeen(preview));
    }
  }
  for (size_t i = 0; i < std::size(kLinkSteps); ++i) {
    EXPECT_EQ(shown[i], real[i]) << "after: " << kLinkSteps[i].why;
  }
  EXPECT_EQ(OnDisk(previewDir), before);
}

// A chain that never ends is followed no further than the system follows one.
TEST(PreviewPlatformTest, ALinkThatLeadsBackToItselfCannotBeOpened) {
  std::unique_ptr<Platform> system = MakeSystemPlatform();
  TempDir dir;
  dir.Write("a.z64", "A");
  ASSERT_EQ(symlink("loop2.z64", dir.Native("loop1.z64").c_str()), 0);
  ASSERT_EQ(symlink("loop1.z64", dir.Native("loop2.z64").c_str()), 0);
  ScopedCurrentDir cd(dir.path());
  PreviewPlatform preview(*system);
  ASSERT_TRUE(preview.Move("a.z64", "b.z64"));  // the overlay now follows links itself
  Platform* const platforms[] = {system.get(), &preview};
  for (Platform* platform : platforms) {
    EXPECT_EQ(platform->OpenFile("loop1.z64", "rb"), nullptr);
    uint32_t size = 0;
    EXPECT_FALSE(platform->FileSize("loop1.z64", &size));
    FileIdentity identity;
    EXPECT_FALSE(platform->IdentifyFile("loop1.z64", &identity));
  }
}

}  // namespace
}  // namespace vorn
