// Where every report and log is opened.
#include "core/output_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/forwarding_platform.h"
#include "platform/system.h"
#include "support/system_support.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::TempDir;
using testing::TestContext;

// Records the paths the opener asks for, then lets the real platform open them.
class RecordingPlatform : public ForwardingPlatform {
 public:
  explicit RecordingPlatform(Platform& real) : ForwardingPlatform(real) {}
  std::vector<std::string> opened;

  std::FILE* OpenFile(const std::string& path, const char* mode) override {
    opened.push_back(path);
    return ForwardingPlatform::OpenFile(path, mode);
  }
};

class OutputFileTest : public ::testing::Test {
 protected:
  OutputFileTest() : recorder_(t_->platform) {
    start_.MakeDir("start");
    program_.MakeDir("bin");
  }
  RunContext& Context(const std::string& start) {
    // A second context over the recording platform, sharing the captured streams.
    ctx_ = std::make_unique<RunContext>(recorder_, t_->out, t_->err, t_->in);
    ctx_->startDirectory = start;
    ctx_->programDirectory = program_.windowsPath() + "\\bin\\";
    return *ctx_;
  }
  std::string Open(RunContext& ctx, const std::string& base, const char* mode) {
    std::FILE* f = OpenOutputFile(ctx, base, mode);
    if (f == nullptr) return "(none)";
    std::fclose(f);
    return recorder_.opened.back();
  }

  TestContext t_;
  TempDir start_, program_;
  RecordingPlatform recorder_;
  std::unique_ptr<RunContext> ctx_;
};

TEST_F(OutputFileTest, TextFilesGoToTheStartDirectory) {
  std::string start = start_.windowsPath() + "\\start";
  RunContext& ctx = Context(start);
  EXPECT_EQ(Open(ctx, "N64Scan", "a"), start + "\\N64Scan.txt");
  EXPECT_EQ(Open(ctx, "N64Miss-groupinfo", "w"), start + "\\N64Miss-groupinfo.txt");
  EXPECT_EQ(Open(ctx, "notes.txt.old", "w"), start + "\\notes.txt.old");  // holds ".txt"
  EXPECT_TRUE(start_.Exists("start/N64Scan.txt"));
  EXPECT_EQ(t_.err(), "");

  // A start directory that ends with a backslash (a root) gets no second one.
  RunContext& root = Context(start + "\\");
  EXPECT_EQ(Open(root, "N64Log", "a"), start + "\\N64Log.txt");
}

TEST_F(OutputFileTest, TheDatabaseLivesBesideTheProgramWithoutFallback) {
  RunContext& ctx = Context(start_.windowsPath() + "\\start");
  EXPECT_EQ(Open(ctx, DatabaseFileName(), "wb"), ctx.programDirectory + "VornN64.db");
  EXPECT_TRUE(program_.Exists("bin/VornN64.db"));

  ctx.programDirectory = program_.windowsPath() + "\\missing\\";
  recorder_.opened.clear();
  EXPECT_EQ(Open(ctx, DatabaseFileName(), "rb"), "(none)");
  EXPECT_EQ(recorder_.opened.size(), 1u);
  EXPECT_EQ(t_.err(), "");
}

TEST_F(OutputFileTest, AnUnwritableStartDirectoryFallsBackOncePerOpen) {
  std::string missing = start_.windowsPath() + "\\gone";
  RunContext& ctx = Context(missing);
  // The root of drive C on Windows, the program's folder elsewhere.
  const std::string fallback = FallbackReportFolder(ctx.programDirectory) + "N64Scan.txt";
  EXPECT_EQ(Open(ctx, "N64Scan", "a"), fallback);
  EXPECT_EQ(t_.err(), "Using default log: " + fallback + "\n");
  EXPECT_EQ(Open(ctx, "N64Scan", "a"), fallback);
  EXPECT_EQ(t_.err(), "Using default log: " + fallback + "\nUsing default log: " + fallback + "\n");
  std::remove(fallback.c_str());
  // A drive root cannot be taken away from a test; a program folder can.
  if (FallbackReportFolder(ctx.programDirectory) != ctx.programDirectory) return;

  // Neither place can take it: the caller gets nothing, and the file it meant to write is
  // named once, however often it tries.
  ctx.programDirectory = program_.windowsPath() + "\\missing\\";
  recorder_.opened.clear();
  EXPECT_EQ(Open(ctx, "N64Have", "w"), "(none)");
  EXPECT_EQ(Open(ctx, "N64Have", "w"), "(none)");
  EXPECT_EQ(recorder_.opened.size(), 4u);
  EXPECT_EQ(t_.err(), "Using default log: " + fallback + "\nUsing default log: " + fallback +
                          "\nCannot write " + missing + "\\N64Have.txt\n");
}

TEST_F(OutputFileTest, ATextFileIsNeverWrittenThroughALink) {
  // A link to a file of someone else's and a link to a name not there yet, in both places.
  const std::string start = start_.windowsPath() + "\\start";
  start_.Write("theirs", "kept");
  for (const std::string& at :
       {start_.Native("start/N64Have.txt"), program_.Native("bin/N64Have.txt")}) {
    std::error_code ec;
    std::filesystem::create_symlink(start_.Native("theirs"), at, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  }
  std::filesystem::create_symlink(start_.Native("created"), start_.Native("start/N64Log.txt"));
  RunContext& ctx = Context(start);
  for (const char* mode : {"w", "a"}) {
    EXPECT_EQ(Open(ctx, "N64Have", mode), "(none)") << mode;
  }
  EXPECT_EQ(Open(ctx, "N64Log", "a"), ctx.programDirectory + "N64Log.txt");
  EXPECT_EQ(start_.Read("theirs"), "kept");
  EXPECT_FALSE(start_.Exists("created"));
  EXPECT_EQ(t_.err(), "Cannot write " + start + "\\N64Have.txt\n" +
                          "Using default log: " + ctx.programDirectory + "N64Log.txt\n");
  // Reading follows a link: the Have list of an earlier run may live elsewhere.
  EXPECT_EQ(Open(ctx, "N64Have", "r"), start + "\\N64Have.txt");
}

TEST(OutputBaseNames, AreComposedFromTheSystemTag) {
  EXPECT_EQ(OutputBaseName("Have"), "N64Have");
  EXPECT_EQ(OutputBaseName("DupesL"), "N64DupesL");
  EXPECT_EQ(DatabaseFileName(), "VornN64.db");
}

TEST(CloseLogs, ClosesAndForgetsEveryOpenLog) {
  TestContext t;
  t->scanListingFile = testing::TemporaryStream();
  t->archiveErrorLog = testing::TemporaryStream();
  CloseLogs(t.ctx());
  EXPECT_EQ(t->changeLogFile, nullptr);
  EXPECT_EQ(t->scanListingFile, nullptr);
  EXPECT_EQ(t->archiveErrorLog, nullptr);
}

}  // namespace
}  // namespace vorn
