// End to end: runs with read-ahead threads forced on print and write exactly what runs without
// them do, and the progress line on a terminal leaves the run's own output as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "e2e/e2e_support.h"
#include "support/synth_image.h"

namespace vorn::testing {
namespace {

// A collection with every kind of file the dispatcher tells apart: the three stored orders at
// sizes of one and several read pieces (4 MiB images get the scan listing's header details),
// odd lengths, a word-swapped image with a half word after its last whole word, an unknown
// image, two copies of one row (a clash for every renaming run), gzip, a multipart set, files
// of no image size or header, and a subfolder.
// Built once, then copied into each sandbox.
void WriteCollection(const ProgramSandbox& box) {
  box.WriteBin("VornInfo.cfg", "[N64]\nEXT=.v64.z64.n64.1\n");
  const ByteOrder orders[] = {ByteOrder::kBigEndian, ByteOrder::kByteSwapped,
                              ByteOrder::kWordSwapped};
  const char* extensions[] = {".z64", ".v64", ".n64"};
  for (int i = 0; i < 9; ++i) {
    ImageSpec layout;
    layout.size = i % 4 == 0 ? 4u << 20 : (1u << 20) + 2 * static_cast<uint32_t>(i);
    layout.seed = static_cast<uint32_t>(i + 1);
    box.WriteColl("game" + std::to_string(i) + extensions[i % 3],
                  ToOrder(MakeCatalogueImage(10 * i + 6, layout), orders[i % 3]));
  }
  ImageSpec layout;
  layout.size = 65537;
  box.WriteColl("odd.v64", ToOrder(MakeCatalogueImage(100, layout), ByteOrder::kByteSwapped));
  layout.size = 65538;
  box.WriteColl("tail.n64", ToOrder(MakeCatalogueImage(101, layout), ByteOrder::kWordSwapped));
  layout.size = 4 << 20;
  layout.name = "UNKNOWN GAME";
  box.WriteColl("unknown.z64", ToOrder(MakeImage(layout), ByteOrder::kByteSwapped));
  box.WriteColl("copy one.z64", SmallImage(102, 1));
  box.WriteColl("copy two.v64", ToOrder(SmallImage(102, 2), ByteOrder::kByteSwapped));
  box.WriteColl("packed.v64.gz", Gzip(SmallImage(103)));
  layout = ImageSpec();
  layout.size = 1310720;
  const std::string parts = MakeCatalogueImage(104, layout);
  box.WriteColl("set.1", parts.substr(0, 524288));
  box.WriteColl("set.2", parts.substr(524288, 524288));
  box.WriteColl("set.3", parts.substr(1048576));
  box.WriteColl("short.z64", std::string(1000, 'x'));
  box.WriteColl("zeros.z64", std::string(65536, '\0'));
  box.WriteColl("sub/inner.z64", SmallImage(105));
  box.WriteColl("sub/inner two.v64", ToOrder(SmallImage(106), ByteOrder::kByteSwapped));
}

void BuildCollection(const ProgramSandbox& box) {
  static const ProgramSandbox* const kModel = [] {
    auto* model = new ProgramSandbox;
    WriteCollection(*model);
    return model;
  }();
  for (const char* folder : {"bin", "coll"}) {
    std::filesystem::copy(
        kModel->root().Native(folder), box.root().Native(folder),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  }
  // Files the read-ahead uses have stood unchanged for a little while.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Every file of the sandbox but the program, with its contents.
std::map<std::string, std::string> Snapshot(const ProgramSandbox& box) {
  std::map<std::string, std::string> files;
  for (const std::string& name : box.root().Tree()) {
    if (name == "bin/VornN64" || name.rfind("io/", 0) == 0) continue;
    files[name] = name.back() == '/' ? "" : box.root().Read(name);
  }
  return files;
}

RunSetup Workers(int n) {
  RunSetup setup;
  setup.environment = {"VORN_WORKERS=" + std::to_string(n)};
  return setup;
}

TEST(ThreadsEndToEnd, RunsWithReadAheadThreadsPrintAndWriteWhatOneThreadDoes) {
  const char* workers = std::getenv("VORN_WORKERS");
  if (workers != nullptr && std::string(workers) == "0")
    GTEST_SKIP() << "sets each run's threads itself: the suite's run with threads covers it";
  const std::vector<std::vector<std::string>> keywordSets = {
      {"scand", "deep"}, {"scannewd"},           {"listd"},
      {"list", "nodb"},  {"scan", "quiet"},      {"rename"},
      {"inplace"},       {"inplace", "changes"}, {"move"},
  };
  for (const std::vector<std::string>& keywords : keywordSets) {
    SCOPED_TRACE(keywords[0] + (keywords.size() > 1 ? " " + keywords[1] : ""));
    ProgramSandbox alone, threaded;
    BuildCollection(alone);
    BuildCollection(threaded);
    const RunResult one = alone.Run(keywords, "", Workers(0));
    const RunResult three = threaded.Run(keywords, "", Workers(3));
    EXPECT_EQ(three.out, one.out);
    EXPECT_EQ(three.err, one.err);
    EXPECT_EQ(three.status, one.status);
    EXPECT_EQ(Snapshot(threaded), Snapshot(alone));
  }
}

TEST(ThreadsEndToEnd, TheProgressLineOnATerminalLeavesTheRunsOwnOutputAsItWas) {
  if (WindowsProgram())
    GTEST_SKIP() << "Wine's console redraws whatever reaches a terminal, so its bytes are "
                    "not the program's";
  // Two sandboxes alike, since a list run reads the Have list the one before it wrote.
  ProgramSandbox box, terminal;
  for (const ProgramSandbox* b : {&box, &terminal}) {
    BuildCollection(*b);
    // A link to nothing: the walk reports it on standard error mid-run.
    ASSERT_EQ(symlink("nowhere", b->root().Native("coll/gone.z64").c_str()), 0);
  }
  const std::vector<std::string> keywords = {"listd", "nodb"};

  // Standard output and error to one file, as a run without a terminal sees them.
  box.root().Write("io/merged", "");
  const int file = open(box.root().Native("io/merged").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  const RunResult plain = box.Run(keywords, "", Streams(file, file));
  close(file);
  const std::string expected = box.root().Read("io/merged");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(expected.find('\x1b'), std::string::npos) << "no progress line without a terminal";
  EXPECT_NE(expected.find("Cannot open gone.z64\n"), std::string::npos);

  // Both to a terminal.
  const RunResult onTerminal = RunOnTerminal(terminal, keywords);
  const std::string& seen = onTerminal.out;
  EXPECT_EQ(onTerminal.status, 0);

  EXPECT_NE(seen.find("files,"), std::string::npos) << "a progress line was drawn";
  EXPECT_EQ(std::regex_replace(seen, ProgressSequence(), ""), expected);
  // Every line drawn is erased (or redrawn) before anything else is printed, and at the end.
  for (std::sregex_iterator it(seen.begin(), seen.end(), ProgressSequence()), end; it != end;
       ++it) {
    const size_t after = static_cast<size_t>(it->position() + it->length());
    if (it->length() > 4) {
      ASSERT_LT(after, seen.size()) << "the last line drawn is erased";
      EXPECT_EQ(seen[after], '\r') << "text printed over the progress line";
    }
  }
}

}  // namespace
}  // namespace vorn::testing
