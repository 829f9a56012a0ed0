// The ZIP reader on archives from the test builder and from real archivers: what it reads back,
// every error it reports (on screen and in the archive error log), and cut or damaged archives.
#include "archive/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/output_files.h"
#include "platform/system.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "support/zip_builder.h"

namespace vorn {
namespace {

using testing::BuildZip;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;
using testing::ZipLayout;
using testing::ZipMember;

uint32_t Crc(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// One entry of a pass over an archive: its directory record, what ZipReadEntry gave and the
// bytes it wrote.
struct Member {
  ZipEntry entry;
  int result = 0;
  std::vector<uint8_t> bytes;
};

// The outcome of a pass: ZipOpen, ZipNextEntry until it gives nothing, ZipReadEntry for each
// entry into a buffer of exactly its size, ZipClose.
struct Pass {
  bool opened = false;
  std::vector<Member> members;
};

// An entry larger than this is listed but not read.
constexpr uint32_t kLargestRead = 16 << 20;

class ZipReaderTest : public ::testing::Test {
 protected:
  ZipReaderTest() : cd_(dir_.path()) { Fresh(); }
  ~ZipReaderTest() override { ReleaseZlib(ctx().platform, &ctx().zlib); }

  // A new run: captured streams emptied, no log open, no log file left from before.
  void Fresh() {
    if (t_ != nullptr) ReleaseZlib(ctx().platform, &ctx().zlib);
    t_ = std::make_unique<TestContext>();
    (*t_)->startDirectory = dir_.windowsPath();
    (*t_)->programDirectory = dir_.windowsPath() + "\\";
    ASSERT_TRUE(BindZlib((*t_)->platform, VORN_ZLIB_NAME, &(*t_)->zlib));
    std::remove(dir_.Native("Vorn_ZIP.txt").c_str());
    std::remove(dir_.Native("Vorn_RAR.txt").c_str());
  }

  RunContext& ctx() { return t_->ctx(); }

  Pass ReadAll(const std::string& archive) {
    // A new file each time: rewriting one in place can cost a flush to disk.
    std::remove(dir_.Native("x.zip").c_str());
    dir_.Write("x.zip", archive);
    Pass pass;
    ZipHandle zip = ZipOpen(ctx(), "x.zip");
    if (zip == nullptr) return pass;
    pass.opened = true;
    while (const ZipEntry* entry = ZipNextEntry(ctx(), *zip)) {
      Member m;
      m.entry = *entry;
      if (entry->uncompressedSize <= kLargestRead) {
        m.bytes.resize(entry->uncompressedSize);
        m.result = ZipReadEntry(ctx(), *zip, *entry, m.bytes.data());
      }
      pass.members.push_back(std::move(m));
    }
    ZipClose(std::move(zip));
    return pass;
  }

  // The two forms of one report, as they appear on screen and in the log.
  static std::string Screen(const std::string& advice) {
    return "Error in zipfile x.zip\n" + advice + "\n";
  }
  static std::string LogLine(const std::string& reason) {
    return "Error in zipfile x.zip: " + reason + "\n";
  }
  std::string Log(const char* name = "Vorn_ZIP.txt") {
    if (ctx().archiveErrorLog != nullptr) std::fflush(ctx().archiveErrorLog);
    return dir_.ReadText(name);
  }

  TempDir dir_;
  ScopedCurrentDir cd_;
  std::unique_ptr<TestContext> t_;
};

// A member that deflates well and one that does not (over four 16 KiB input chunks).
const std::string kText = [] {
  std::string s;
  for (int i = 0; i < 400; ++i)
    s += "line " + std::to_string(i) + " of the notes\n";
  return s;
}();
const std::string kImage = [] {
  testing::ImageSpec layout;
  layout.size = 65536;
  return testing::MakeImage(layout);
}();

TEST_F(ZipReaderTest, StoredAndDeflatedMembersReadBackExactly) {
  ZipMember withExtras("odd.bin", "x");
  withExtras.localExtra = std::string(9, 'L');  // the data lies past the local extra field
  withExtras.centralExtra = std::string(4, 'C');
  withExtras.fileComment = "comment";
  std::vector<ZipMember> members = {
      {"game.z64", kImage, false}, {"dir/game.z64", kImage}, {"notes.txt", kText},
      {"empty-stored", "", false}, {"empty-deflated", ""},   withExtras,
  };
  Pass pass = ReadAll(BuildZip(members));

  ASSERT_TRUE(pass.opened);
  ASSERT_EQ(pass.members.size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = pass.members[i];
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(m.entry.name, members[i].name);
    EXPECT_EQ(m.entry.fileNameLength, members[i].name.size());
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(Text(m.bytes), members[i].data);
    EXPECT_EQ(m.entry.crc32, Crc(m.bytes));
  }
  EXPECT_EQ(pass.members[1].entry.method, 8);
  EXPECT_EQ(pass.members[5].entry.extraFieldLength, 4);
  EXPECT_EQ(pass.members[5].entry.fileCommentLength, 7);
  EXPECT_EQ(t_->out(), "");
  EXPECT_FALSE(dir_.Exists("Vorn_ZIP.txt"));
}

// The end record is searched in a 1 KiB window at the end of the file, doubled until it holds
// the record and its comment.
TEST_F(ZipReaderTest, EndRecordIsFoundBehindCommentsOfAnyLength) {
  for (size_t length : {0, 1, 1002, 1003, 2000, 65535}) {
    SCOPED_TRACE(length);
    std::string comment(length, 'c');
    Pass pass = ReadAll(BuildZip({{"a.txt", kText}}, ZipLayout(comment)));
    ASSERT_TRUE(pass.opened);
    ASSERT_EQ(pass.members.size(), 1u);
    EXPECT_EQ(Text(pass.members[0].bytes), kText);
  }
  EXPECT_EQ(t_->out(), "");
}

// Rows of the error table. `result` is ZipReadEntry's for the only entry, or one of these.
constexpr int kNotOpened = 100;  // ZipOpen gave nothing
constexpr int kNoEntry = 101;    // ZipNextEntry gave nothing

struct ErrorCase {
  const char* what;
  std::string archive;
  const char* reason;
  const char* advice;
  int result;
};

std::string WithMember(ZipMember m, ZipLayout layout = {}) { return BuildZip({m}, layout); }

template <typename Field, typename Value>
ZipMember Deflated(Field field, Value value) {
  ZipMember m("game.z64", kText);
  m.*field = value;
  return m;
}

std::vector<ErrorCase> ErrorCases() {
  const std::string good = BuildZip({{"game.z64", kText}});

  ZipLayout otherDisk;
  otherDisk.thisDisk = 1;
  ZipLayout fewerOnDisk;
  fewerOnDisk.entriesOnDisk = 0;
  ZipLayout farDirectory;
  farDirectory.directoryOffset = 0x7fff0000;
  ZipLayout longDirectory;
  longDirectory.directorySize = 1000;
  ZipLayout shortDirectory;
  shortDirectory.directorySize = 40;  // less than one header

  ZipMember unequalStored("game.z64", kText, false);
  unequalStored.compressedSize = static_cast<uint32_t>(kText.size() - 1);
  ZipMember storedPastEnd("game.z64", "abc", false);
  storedPastEnd.compressedSize = storedPastEnd.uncompressedSize = 100000;

  // The local header's extra length (at 28) sends the data past the end of the file.
  std::string farLocalData = good;
  testing::PutLe16(&farLocalData, 28, 0xffff);

  ZipMember garbage = Deflated(&ZipMember::rawData, std::string("\xff\xff\xff\xff", 4));
  garbage.compressedSize = 4;

  using M = ZipMember;
  return {
      {"empty file", "", "Empty file", kZipCorrupt, kNotOpened},
      {"shorter than an end record", std::string("PK\x05\x06", 4) + std::string(17, '\0'),
       "Reading ECD (end of central directory)", kZipCorrupt, kNotOpened},
      {"no end record in the whole file", std::string(5000, 'z'),
       "Reading ECD (end of central directory)", kZipCorrupt, kNotOpened},
      // An end record further from the end than the longest comment allows is not looked for:
      // the search never reads more than that, however large the file.
      {"end record beyond the longest comment", good + std::string(0x10000, 'c'),
       "Reading ECD (end of central directory)", kZipCorrupt, kNotOpened},
      {"no entries", BuildZip({}), "Cannot span disks", kZipUnsupported, kNotOpened},
      {"directory on another disk", WithMember({"a", "b"}, otherDisk), "Cannot span disks",
       kZipUnsupported, kNotOpened},
      {"entries on other disks", WithMember({"a", "b"}, fewerOnDisk), "Cannot span disks",
       kZipUnsupported, kNotOpened},
      {"directory beyond the file", WithMember({"a", "b"}, farDirectory),
       "Reading central directory", kZipCorrupt, kNotOpened},
      {"directory running into the end record", WithMember({"a", "b"}, longDirectory),
       "Reading central directory", kZipCorrupt, kNotOpened},
      {"name past the directory", WithMember(Deflated(&M::centralNameLength, uint16_t{300})),
       "Invalid filename length in directory", kZipCorrupt, kNoEntry},
      {"header past the directory", WithMember({"a", "b"}, shortDirectory),
       "Invalid filename length in directory", kZipCorrupt, kNoEntry},
      {"stored sizes differ", WithMember(unequalStored),
       "Wrong uncompressed size in store compression", kZipCorrupt, -3},
      {"version 4.5", WithMember(Deflated(&M::versionNeeded, uint8_t{45})), "Version too new",
       kZipUnsupported, -2},
      {"system byte", WithMember(Deflated(&M::systemNeeded, uint8_t{3})), "OS not supported",
       kZipUnsupported, -2},
      {"member on another disk", WithMember(Deflated(&M::diskNumberStart, uint16_t{1})),
       "Cannot span disks", kZipUnsupported, -2},
      {"method 12", WithMember(Deflated(&M::method, uint16_t{12})),
       "Compression method unsupported", kZipUnsupported, -2},
      {"local header past the end", WithMember(Deflated(&M::localHeaderOffset, 0x40000000u)),
       "Reading header", kZipCorrupt, -1},
      {"local header cut by the end",
       WithMember(Deflated(&M::localHeaderOffset, static_cast<uint32_t>(good.size() - 10))),
       "Reading header", kZipCorrupt, -1},
      {"stored data past the end", WithMember(storedPastEnd), "Reading compressed data",
       kZipCorrupt, -1},
      {"deflated data past the end", farLocalData, "Reading compressed data", kZipCorrupt, -1},
      {"deflate stream ends early",
       WithMember(Deflated(&M::uncompressedSize, static_cast<uint32_t>(kText.size() + 1))),
       "Inflating compressed data", kZipCorrupt, -3},
      {"bad deflate block", WithMember(garbage), "Inflating compressed data", kZipCorrupt, -3},
      {"nothing to inflate", WithMember(Deflated(&M::compressedSize, 0u)),
       "Inflating compressed data", kZipCorrupt, -3},
  };
}

TEST_F(ZipReaderTest, EachErrorIsReportedOnScreenAndInTheLog) {
  for (const ErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.what);
    Fresh();
    Pass pass = ReadAll(c.archive);
    int result = !pass.opened               ? kNotOpened
                 : pass.members.empty()     ? kNoEntry
                 : pass.members.size() == 1 ? pass.members[0].result
                                            : -100;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(t_->out(), Screen(c.advice));
    // With the log not open before, the report opens it and no detail line precedes it.
    EXPECT_EQ(Log(), LogLine(c.reason));
  }

  // A file that cannot be opened is a matter for the file system.
  Fresh();
  EXPECT_EQ(ZipOpen(ctx(), "missing.zip"), nullptr);
  EXPECT_EQ(t_->out(),
            "Error in zipfile missing.zip\n" + std::string(kZipFilesystemCorrupt) + "\n");
  EXPECT_EQ(Log(), "Error in zipfile missing.zip: Opening for reading\n");
}

// The inflate step explains a failure in a detail line, but only into a log that was already
// open; the closing report is the same either way.
TEST_F(ZipReaderTest, InflateDetailLinesGoOnlyIntoAnAlreadyOpenLog) {
  ZipMember trailing("game.z64", "");
  trailing.rawData = testing::RawDeflate("abc") + std::string(20000, '\0');
  trailing.compressedSize = static_cast<uint32_t>(trailing.rawData->size());
  trailing.uncompressedSize = 3;
  ZipMember cutShort("game.z64", kText);
  cutShort.compressedSize = static_cast<uint32_t>(testing::RawDeflate(kText).size() - 1);
  ZipMember garbage("game.z64", kText);
  garbage.rawData = std::string("\xff\xff\xff\xff", 4);
  garbage.compressedSize = 4;

  struct {
    ZipMember member;
    std::string detail;
  } cases[] = {
      {Deflated(&ZipMember::uncompressedSize, static_cast<uint32_t>(kText.size() + 1)),
       "zip size mismatch. 0\n"},
      // The stream ends in the first 16 KiB chunk, the rest of the data still to come.
      {trailing, "zip size mismatch. " + std::to_string(*trailing.compressedSize - 16384) + "\n"},
      {cutShort, "inflate error: compressed size too small\n"},
      {garbage, "inflate error: -3\n"},
      {Deflated(&ZipMember::compressedSize, 0u), "inflate error: compressed size too small\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    std::string archive = BuildZip({c.member});
    Fresh();
    ASSERT_NE(ArchiveErrorLog(ctx(), kZipErrorLogName), nullptr);
    Pass pass = ReadAll(archive);
    ASSERT_EQ(pass.members.size(), 1u);
    EXPECT_EQ(pass.members[0].result, -3);
    EXPECT_EQ(t_->out(), Screen(kZipCorrupt));
    EXPECT_EQ(Log(), c.detail + LogLine("Inflating compressed data"));

    Fresh();
    ReadAll(archive);
    EXPECT_EQ(Log(), LogLine("Inflating compressed data"));
  }
}

// The log is shared with the RAR reports: a ZIP error goes into whichever file is open. Quiet
// runs still show the error on screen.
TEST_F(ZipReaderTest, ErrorsGoToTheLogOpenedFirstAlsoInQuietRuns) {
  ctx().options.quietMode = 1;
  ASSERT_NE(ArchiveErrorLog(ctx(), kRarErrorLogName), nullptr);
  std::fputs("unrar: error unpacking y.rar\n", ctx().archiveErrorLog);
  ReadAll("");
  EXPECT_EQ(t_->out(), Screen(kZipCorrupt));
  EXPECT_EQ(Log("Vorn_RAR.txt"), "unrar: error unpacking y.rar\n" + LogLine("Empty file"));
  EXPECT_FALSE(dir_.Exists("Vorn_ZIP.txt"));

  // The log is opened in append mode: a later run adds to it.
  Fresh();
  dir_.WriteText("Vorn_ZIP.txt", "earlier run\n");
  ReadAll("");
  EXPECT_EQ(Log(), "earlier run\n" + LogLine("Empty file"));
}

// The members of the archives in tests/data/zip (see MANIFEST.md there).
struct KnownMember {
  const char* name;
  uint32_t size;
  uint32_t crc;
};
constexpr KnownMember kGame = {"game.z64", 65536, 0x258ebf60};
constexpr KnownMember kReadme = {"docs/readme.txt", 239, 0x8987d463};
constexpr KnownMember kDocsFolder = {"docs/", 0, 0};

std::string Fixture(const char* file) {
  return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/zip/" + file);
}

TEST_F(ZipReaderTest, ArchivesFromRealWritersReadBackExactly) {
  struct {
    const char* file;
    std::vector<KnownMember> members;
  } archives[] = {
      {"info-zip.zip", {kGame, kDocsFolder, kReadme}},
      {"7z.zip", {kReadme, kGame}},
      {"bsdtar.zip", {kGame, kReadme}},  // sizes only in the directory, data descriptors
      {"python.zip", {kGame, kReadme}},
  };
  for (const auto& a : archives) {
    SCOPED_TRACE(a.file);
    std::string archive = Fixture(a.file);
    ASSERT_FALSE(archive.empty());
    Pass pass = ReadAll(archive);
    ASSERT_EQ(pass.members.size(), a.members.size());
    for (size_t i = 0; i < a.members.size(); ++i) {
      const Member& m = pass.members[i];
      EXPECT_EQ(m.entry.name, a.members[i].name);
      EXPECT_EQ(m.result, 0);
      EXPECT_EQ(m.bytes.size(), a.members[i].size);
      EXPECT_EQ(m.entry.crc32, a.members[i].crc);
      EXPECT_EQ(Crc(m.bytes), a.members[i].crc);
    }
  }
  EXPECT_EQ(t_->out(), "");
}

// What a pass may print: only the reader's own reports, each once on screen and once in the log,
// where detail lines of the inflate step may precede it. Returns the number of reports.
int CheckReports(const std::string& screen, const std::string& log) {
  static const std::set<std::string> kAdvice = {kZipFilesystemCorrupt, kZipCorrupt,
                                                kZipUnsupported};
  static const std::set<std::string> kReasons = {
      "Opening for reading",
      "Seeking to end",
      "Get file size",
      "Empty file",
      "Reading ECD (end of central directory)",
      "Cannot span disks",
      "Seeking to central directory",
      "Reading central directory",
      "Invalid filename length in directory",
      "Out of Memory in filename length",
      "Seeking to header",
      "Reading header",
      "Seeking to compressed data",
      "Wrong uncompressed size in store compression",
      "Reading compressed data",
      "Compression method unsupported",
      "Version too new",
      "OS not supported",
      "Inflating compressed data",
  };
  static const char* const kDetails[] = {
      "inflateInit error: ", "inflate error: ", "inflateEnd error: ", "zip size mismatch. "};
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "unfinished line";
    return out;
  };

  std::vector<std::string> shown = lines(screen);
  EXPECT_EQ(shown.size() % 2, 0u);
  for (size_t i = 0; i + 1 < shown.size(); i += 2) {
    EXPECT_EQ(shown[i], "Error in zipfile x.zip");
    EXPECT_TRUE(kAdvice.count(shown[i + 1])) << shown[i + 1];
  }
  int reports = 0;
  const std::string prefix = "Error in zipfile x.zip: ";
  for (const std::string& line : lines(log)) {
    if (line.starts_with(prefix)) {
      EXPECT_TRUE(kReasons.count(line.substr(prefix.size()))) << line;
      ++reports;
      continue;
    }
    bool detail = false;
    for (const char* d : kDetails)
      detail = detail || line.starts_with(d);
    EXPECT_TRUE(detail) << line;
  }
  EXPECT_EQ(reports * 2u, shown.size());
  return reports;
}

// An archive cut at every length: only the whole file has its end record.
TEST_F(ZipReaderTest, CutArchivesAreRefusedAtEveryLength) {
  VORN_SWEEP_LEFT_TO_NATIVE_SUITES();
  const std::string archive = Fixture("info-zip.zip");
  ASSERT_FALSE(archive.empty());
  std::string screen, log;
  for (size_t length = 0; length < archive.size(); ++length) {
    EXPECT_FALSE(ReadAll(archive.substr(0, length)).opened) << length;
    screen += Screen(kZipCorrupt);
    log += LogLine(length == 0 ? "Empty file" : "Reading ECD (end of central directory)");
  }
  EXPECT_EQ(ReadAll(archive).members.size(), 3u);
  EXPECT_EQ(t_->out(), screen);
  EXPECT_EQ(Log(), log);
}

// The members' data cut at every length, with the central directory and end record moved up
// behind the cut: the directory still points at the old places. A deflated member is either read
// whole and right or reported; a stored one carries no check here (the caller's checksum is its
// check), so it need only be read to its size or reported.
TEST_F(ZipReaderTest, MembersCutAtEveryLengthAreReadWholeOrReported) {
  VORN_SWEEP_LEFT_TO_NATIVE_SUITES();
  int failures = 0;
  for (const char* file : {"info-zip.zip", "bsdtar.zip"}) {
    const std::string archive = Fixture(file);
    ASSERT_FALSE(archive.empty());
    const uint32_t directory = testing::GetLe(archive, archive.size() - 22 + 16, 4);
    for (uint32_t cut = 0; cut <= directory; ++cut) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(cut));
      std::string damaged = archive.substr(0, cut) + archive.substr(directory);
      testing::PutLe32(&damaged, damaged.size() - 22 + 16, cut);
      Pass pass = ReadAll(damaged);
      ASSERT_TRUE(pass.opened);
      for (const Member& m : pass.members) {
        if (m.result != 0) {
          EXPECT_TRUE(m.result == -1 || m.result == -3) << m.result;
          EXPECT_LT(cut, directory);
          ++failures;
        } else if (m.entry.method == 8) {
          EXPECT_EQ(Crc(m.bytes), m.entry.crc32) << m.entry.name;
        }
      }
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(CheckReports(t_->out(), Log()), failures);
}

// The format's offsets are 32-bit, so an archive may reach up to 4 GiB: a member and directory
// past the 2 GiB mark of a sparse file are found and read.
TEST_F(ZipReaderTest, ReadsPastTwoGibibytes) {
  constexpr uint32_t kStart = 0x90000000;  // 2.25 GiB of holes before the archive
  std::string tail = BuildZip({{"game.z64", kText}});
  ZipMember moved("game.z64", kText);
  moved.localHeaderOffset = kStart;
  ZipLayout layout;
  layout.directoryOffset = kStart + testing::GetLe(tail, tail.size() - 6, 4);
  tail = BuildZip({moved}, layout);

  std::FILE* file = std::fopen(dir_.Native("x.zip").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  std::error_code ec;
  std::filesystem::resize_file(dir_.Native("x.zip"), kStart, ec);
  file = std::fopen(dir_.Native("x.zip").c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  bool written = !ec && SeekFile(file, kStart, SEEK_SET) &&
                 std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
  written = std::fclose(file) == 0 && written;
  if (!written) GTEST_SKIP() << "no room for a sparse file here";

  ZipHandle zip = ZipOpen(ctx(), "x.zip");
  ASSERT_NE(zip, nullptr);
  const ZipEntry* entry = ZipNextEntry(ctx(), *zip);
  ASSERT_NE(entry, nullptr);
  std::vector<uint8_t> bytes(entry->uncompressedSize);
  EXPECT_EQ(ZipReadEntry(ctx(), *zip, *entry, bytes.data()), 0);
  EXPECT_EQ(Text(bytes), kText);
  ZipClose(std::move(zip));
  std::remove(dir_.Native("x.zip").c_str());
  EXPECT_EQ(t_->out(), "");
}

}  // namespace
}  // namespace vorn
