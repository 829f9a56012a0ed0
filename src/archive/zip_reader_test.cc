// The ZIP reader on archives from the test builder and from real archivers, read from memory:
// what it reads back, the reason, advice and detail of every failure, and cut or damaged
// archives.
#include "archive/zip_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/zlib_functions.h"
#include "platform/platform.h"
#include "platform/system.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "support/zip_builder.h"

namespace vorn {
namespace {

using testing::BuildZip;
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
// entry into a buffer of exactly its size, ZipClose; and every failure told on the way, in order.
struct Pass {
  bool opened = false;
  std::vector<Member> members;
  std::vector<ZipStatus> failures;
};

// An entry larger than this is listed but not read.
constexpr uint32_t kLargestRead = 16 << 20;

class ZipReaderTest : public ::testing::Test {
 protected:
  ZipReaderTest() { EXPECT_TRUE(BindZlib(*platform_, VORN_ZLIB_NAME, &zlib_)); }
  ~ZipReaderTest() override { ReleaseZlib(*platform_, &zlib_); }

  Pass ReadAll(const std::string& archive) {
    MemoryByteSource bytes(archive);
    return ReadAll(bytes);
  }
  Pass ReadAll(ByteSource& bytes) {
    Pass pass;
    ZipStatus status;
    auto note = [&pass, &status] {
      if (status.failed()) pass.failures.push_back(status);
    };
    ZipHandle zip = ZipOpen(bytes, &status);
    note();
    if (zip == nullptr) return pass;
    pass.opened = true;
    while (const ZipEntry* entry = ZipNextEntry(*zip, &status)) {
      Member m;
      m.entry = *entry;
      if (entry->uncompressedSize <= kLargestRead) {
        m.bytes.resize(entry->uncompressedSize);
        m.result = ZipReadEntry(*zip, *entry, zlib_, m.bytes.data(), &status);
        note();
      }
      pass.members.push_back(std::move(m));
    }
    note();
    ZipClose(std::move(zip));
    return pass;
  }

  std::unique_ptr<Platform> platform_ = MakeSystemPlatform();
  ZlibFunctions zlib_;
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
  EXPECT_TRUE(pass.failures.empty());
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
    EXPECT_TRUE(pass.failures.empty());
  }
}

// Rows of the error table. `result` is ZipReadEntry's for the only entry, or one of these.
constexpr int kNotOpened = 100;  // ZipOpen gave nothing
constexpr int kNoEntry = 101;    // ZipNextEntry gave nothing
constexpr ZipAdvice kCorrupt = ZipAdvice::kZipCorrupt;
constexpr ZipAdvice kUnsupported = ZipAdvice::kUnsupported;

struct ErrorCase {
  const char* what;
  std::string archive;
  const char* reason;
  ZipAdvice advice;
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
      {"empty file", "", "Empty file", kCorrupt, kNotOpened},
      {"shorter than an end record", std::string("PK\x05\x06", 4) + std::string(17, '\0'),
       "Reading ECD (end of central directory)", kCorrupt, kNotOpened},
      {"no end record in the whole file", std::string(5000, 'z'),
       "Reading ECD (end of central directory)", kCorrupt, kNotOpened},
      // An end record further from the end than the longest comment allows is not looked for:
      // the search never reads more than that, however large the file.
      {"end record beyond the longest comment", good + std::string(0x10000, 'c'),
       "Reading ECD (end of central directory)", kCorrupt, kNotOpened},
      {"no entries", BuildZip({}), "Cannot span disks", kUnsupported, kNotOpened},
      {"directory on another disk", WithMember({"a", "b"}, otherDisk), "Cannot span disks",
       kUnsupported, kNotOpened},
      {"entries on other disks", WithMember({"a", "b"}, fewerOnDisk), "Cannot span disks",
       kUnsupported, kNotOpened},
      {"directory beyond the file", WithMember({"a", "b"}, farDirectory),
       "Reading central directory", kCorrupt, kNotOpened},
      {"directory running into the end record", WithMember({"a", "b"}, longDirectory),
       "Reading central directory", kCorrupt, kNotOpened},
      {"name past the directory", WithMember(Deflated(&M::centralNameLength, uint16_t{300})),
       "Invalid filename length in directory", kCorrupt, kNoEntry},
      {"header past the directory", WithMember({"a", "b"}, shortDirectory),
       "Invalid filename length in directory", kCorrupt, kNoEntry},
      {"stored sizes differ", WithMember(unequalStored),
       "Wrong uncompressed size in store compression", kCorrupt, -3},
      {"version 4.5", WithMember(Deflated(&M::versionNeeded, uint8_t{45})), "Version too new",
       kUnsupported, -2},
      {"system byte", WithMember(Deflated(&M::systemNeeded, uint8_t{3})), "OS not supported",
       kUnsupported, -2},
      {"member on another disk", WithMember(Deflated(&M::diskNumberStart, uint16_t{1})),
       "Cannot span disks", kUnsupported, -2},
      {"method 9 (Deflate64)", WithMember(Deflated(&M::method, uint16_t{9})),
       "Compression method unsupported", kUnsupported, -2},
      {"local header past the end", WithMember(Deflated(&M::localHeaderOffset, 0x40000000u)),
       "Reading header", kCorrupt, -1},
      {"local header cut by the end",
       WithMember(Deflated(&M::localHeaderOffset, static_cast<uint32_t>(good.size() - 10))),
       "Reading header", kCorrupt, -1},
      {"stored data past the end", WithMember(storedPastEnd), "Reading compressed data", kCorrupt,
       -1},
      {"deflated data past the end", farLocalData, "Reading compressed data", kCorrupt, -1},
      {"deflate stream ends early",
       WithMember(Deflated(&M::uncompressedSize, static_cast<uint32_t>(kText.size() + 1))),
       "Inflating compressed data", kCorrupt, -3},
      {"bad deflate block", WithMember(garbage), "Inflating compressed data", kCorrupt, -3},
      {"nothing to inflate", WithMember(Deflated(&M::compressedSize, 0u)),
       "Inflating compressed data", kCorrupt, -3},
  };
}

TEST_F(ZipReaderTest, EachErrorTellsItsReasonAndAdvice) {
  for (const ErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.what);
    Pass pass = ReadAll(c.archive);
    int result = !pass.opened               ? kNotOpened
                 : pass.members.empty()     ? kNoEntry
                 : pass.members.size() == 1 ? pass.members[0].result
                                            : -100;
    EXPECT_EQ(result, c.result);
    ASSERT_EQ(pass.failures.size(), 1u);
    EXPECT_STREQ(pass.failures[0].reason, c.reason);
    EXPECT_EQ(pass.failures[0].advice, c.advice);
    // Only the inflate step explains itself further (see below).
    if (std::string(c.reason) != "Inflating compressed data") {
      EXPECT_EQ(pass.failures[0].detail, "");
    }
  }
}

// The inflate step explains a failure in a detail line beside its reason.
TEST_F(ZipReaderTest, InflateFailuresCarryADetailLine) {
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
       "zip size mismatch. 0"},
      // The stream ends in the first 16 KiB chunk, the rest of the data still to come.
      {trailing, "zip size mismatch. " + std::to_string(*trailing.compressedSize - 16384)},
      {cutShort, "inflate error: compressed size too small"},
      {garbage, "inflate error: -3"},
      {Deflated(&ZipMember::compressedSize, 0u), "inflate error: compressed size too small"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    Pass pass = ReadAll(BuildZip({c.member}));
    ASSERT_EQ(pass.members.size(), 1u);
    EXPECT_EQ(pass.members[0].result, -3);
    ASSERT_EQ(pass.failures.size(), 1u);
    EXPECT_STREQ(pass.failures[0].reason, "Inflating compressed data");
    EXPECT_EQ(pass.failures[0].advice, kCorrupt);
    EXPECT_EQ(pass.failures[0].detail, c.detail);
  }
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
constexpr KnownMember kGameFromPipe = {"-", 65536, 0x258ebf60};
constexpr KnownMember kAlpha = {"alpha.z64", 131072, 0xfde64ecd};  // tests/data/7z

std::string ZstdImage() {
  return testing::MakeImage(testing::ImageSpec{65536, "ZSTD", {'Z', 'S'}, 'E', 0, 5});
}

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
      // ZIP64: an end record and entry sizes of all ones, a ZIP64 end record with the same
      // numbers as the end record, a streamed member, and ZIP64 fields in local headers only;
      // every entry needs version 4.5.
      {"zip64-info-zip-fz.zip", {kGame}},
      {"zip64-info-zip-pipe.zip", {kGameFromPipe}},
      {"zip64-info-zip-stream.zip", {kGameFromPipe}},
      {"zip64-python.zip", {kGame}},
      // LZMA (14) with an end marker, and BZip2 (12), from 7-Zip.
      {"7zz-lzma.zip", {kAlpha}},
      {"7zz-bzip2.zip", {kAlpha}},
      {"zstd", {{"game.z64", 65536, testing::Crc32Of(ZstdImage())}}},
  };
  for (const auto& a : archives) {
    SCOPED_TRACE(a.file);
    std::string archive = std::string(a.file) == "zstd" ? BuildZip({testing::ZstdMember("game.z64", ZstdImage())}) : Fixture(a.file);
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
    EXPECT_TRUE(pass.failures.empty());
  }
}

// An archive cut at every length: only the whole file has its end record.
TEST_F(ZipReaderTest, CutArchivesAreRefusedAtEveryLength) {
  for (const char* file : {"info-zip.zip", "zip64-info-zip-fz.zip"}) {
    const std::string archive = Fixture(file);
    ASSERT_FALSE(archive.empty());
    for (size_t length = 0; length < archive.size(); ++length) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(length));
      MemoryByteSource cut(archive.data(), length);
      Pass pass = ReadAll(cut);
      EXPECT_FALSE(pass.opened);
      ASSERT_EQ(pass.failures.size(), 1u);
      EXPECT_STREQ(pass.failures[0].reason,
                   length == 0 ? "Empty file" : "Reading ECD (end of central directory)");
      EXPECT_EQ(pass.failures[0].advice, kCorrupt);
    }
  }
  EXPECT_EQ(ReadAll(Fixture("info-zip.zip")).members.size(), 3u);
}

// The end record's fields of all ones are taken from the ZIP64 end record its locator points
// at; where there is no such record, or it names another disk or a directory out of place, the
// reply is the one those fields of all ones call for.
TEST_F(ZipReaderTest, Zip64EndRecordStandsInForFieldsOfAllOnes) {
  const std::string plain = BuildZip({{"game.z64", kText}});
  const size_t end = plain.size() - 22;
  auto ones = [](std::string zip, std::initializer_list<std::pair<size_t, int>> fields) {
    const size_t at = zip.size() - 22;
    for (const auto& [offset, size] : fields) {
      if (size == 2) testing::PutLe16(&zip, at + offset, 0xffff);
      if (size == 4) testing::PutLe32(&zip, at + offset, 0xffffffff);
    }
    return zip;
  };
  const std::initializer_list<std::pair<size_t, int>> offsetAndSize = {{12, 4}, {16, 4}};
  const std::initializer_list<std::pair<size_t, int>> everything = {{4, 2},  {6, 2},  {8, 2},
                                                                    {10, 2}, {12, 4}, {16, 4}};
  testing::Zip64End otherDisk;
  otherDisk.directoryDisk = 1;
  testing::Zip64End badSignature;
  badSignature.signature = 0x06064b51;
  testing::Zip64End pastTheLocator;
  pastTheLocator.recordOffset = end + 1;
  testing::Zip64End farRecord;
  farRecord.recordOffset = ~uint64_t{0} - 10;
  testing::Zip64End wrappingDirectory;
  wrappingDirectory.directoryOffset = ~uint64_t{0} - 10;
  testing::Zip64End longDirectory;
  longDirectory.directorySize = uint64_t{1} << 33;
  struct {
    const char* what;
    std::string archive;
    const char* reason;  // nullptr: read whole
  } cases[] = {
      {"every field", ones(testing::WithZip64End(plain), everything), nullptr},
      {"offset and size", ones(testing::WithZip64End(plain), offsetAndSize), nullptr},
      {"records agree, none all ones", testing::WithZip64End(plain), nullptr},
      {"no ZIP64 records", ones(plain, offsetAndSize), "Reading central directory"},
      {"another disk", ones(testing::WithZip64End(plain, otherDisk), everything),
       "Cannot span disks"},
      {"bad record signature", ones(testing::WithZip64End(plain, badSignature), offsetAndSize),
       "Reading central directory"},
      {"record overlaps the locator",
       ones(testing::WithZip64End(plain, pastTheLocator), offsetAndSize),
       "Reading central directory"},
      {"record beyond the file", ones(testing::WithZip64End(plain, farRecord), offsetAndSize),
       "Reading central directory"},
      {"directory offset wraps",
       ones(testing::WithZip64End(plain, wrappingDirectory), offsetAndSize),
       "Reading central directory"},
      {"directory longer than the file",
       ones(testing::WithZip64End(plain, longDirectory), offsetAndSize),
       "Reading central directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pass pass = ReadAll(c.archive);
    if (c.reason == nullptr) {
      ASSERT_EQ(pass.members.size(), 1u);
      EXPECT_EQ(Text(pass.members[0].bytes), kText);
      EXPECT_TRUE(pass.failures.empty());
    } else {
      EXPECT_FALSE(pass.opened);
      ASSERT_EQ(pass.failures.size(), 1u);
      EXPECT_STREQ(pass.failures[0].reason, c.reason);
    }
  }
}

// An entry's sizes and local header offset of all ones are taken from its ZIP64 extended
// information field, in the field's order; version 4.5 is accepted where either header of the
// entry carries such a field.
TEST_F(ZipReaderTest, Zip64FieldsStandInForEntryFieldsOfAllOnes) {
  const uint64_t packed = testing::RawDeflate(kText).size();
  ZipMember sizes("game.z64", kText);
  sizes.versionNeeded = 45;
  sizes.uncompressedSize = sizes.compressedSize = 0xffffffff;
  sizes.centralExtra = testing::Zip64ExtraField({kText.size(), packed});
  ZipMember offset("game.z64", kText);
  offset.versionNeeded = 45;
  offset.localHeaderOffset = 0xffffffff;
  offset.centralExtra = std::string(
                            "\x0a\x00\x04\x00"
                            "abcd",
                            8) +
                        testing::Zip64ExtraField({0});
  ZipMember localOnly("game.z64", kText);
  localOnly.versionNeeded = 45;
  localOnly.localExtra = testing::Zip64ExtraField({kText.size(), packed});
  ZipMember stored("game.z64", kText, false);
  stored.uncompressedSize = 0xffffffff;
  stored.centralExtra = testing::Zip64ExtraField({kText.size()});
  const std::pair<const char*, ZipMember> cases[] = {
      {"sizes", sizes}, {"offset", offset}, {"local field only", localOnly}, {"stored", stored}};
  for (const auto& [what, m] : cases) {
    SCOPED_TRACE(what);
    Pass pass = ReadAll(BuildZip({m}));
    ASSERT_EQ(pass.members.size(), 1u);
    ASSERT_TRUE(pass.failures.empty()) << pass.failures[0].reason;
    EXPECT_EQ(pass.members[0].result, 0);
    EXPECT_TRUE(Text(pass.members[0].bytes) == kText);
  }
}

// A ZIP64 size beyond 32 bits is listed as it is and the entry is not read: nothing is written
// or allocated for it. A ZIP64 field too short for a value leaves the field all ones.
TEST_F(ZipReaderTest, AZip64SizeBeyond32BitsIsListedButNotRead) {
  ZipMember huge("game.z64", kText);
  huge.uncompressedSize = 0xffffffff;
  huge.centralExtra = testing::Zip64ExtraField({uint64_t{5} << 30});
  ZipMember cut("game.z64", kText);
  cut.uncompressedSize = 0xffffffff;
  cut.centralExtra = testing::Zip64ExtraField({0}).substr(0, 8);
  cut.centralExtra[2] = 4;  // a field of 4 bytes: no room for the 8-byte size
  const std::string archive = BuildZip({huge, cut});
  MemoryByteSource bytes(archive);
  ZipStatus status;
  ZipHandle zip = ZipOpen(bytes, &status);
  ASSERT_NE(zip, nullptr);
  const ZipEntry* entry = ZipNextEntry(*zip, &status);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->uncompressedSize, uint64_t{5} << 30);
  EXPECT_TRUE(entry->zip64);
  uint8_t untouched = 0x5a;
  EXPECT_EQ(ZipReadEntry(*zip, *entry, zlib_, &untouched, &status), -1);
  EXPECT_STREQ(status.reason, "Reading compressed data");
  EXPECT_EQ(untouched, 0x5a);
  entry = ZipNextEntry(*zip, &status);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->uncompressedSize, 0xffffffffu);
  ZipClose(std::move(zip));
}

// The failures a member whose data was cut away may meet: its local header or its data is not
// where the directory says, and an inflate failure may explain itself in a detail line.
void CheckCutMemberFailure(const ZipStatus& failure) {
  static const std::set<std::string> kReasons = {"Reading header", "Reading compressed data",
                                                 "Inflating compressed data",
                                                 "Unpacking compressed data"};
  static const char* const kDetails[] = {
      "inflate error: ", "inflateEnd error: ", "zip size mismatch. "};
  EXPECT_TRUE(kReasons.count(failure.reason)) << failure.reason;
  EXPECT_EQ(failure.advice, kCorrupt);
  bool knownDetail = failure.detail.empty();
  for (const char* d : kDetails)
    knownDetail = knownDetail || failure.detail.starts_with(d);
  EXPECT_TRUE(knownDetail) << failure.detail;
}

// The members' data cut at every length, with the central directory and end record moved up
// behind the cut: the directory still points at the old places. A deflated member is either read
// whole and right or reported; a stored one carries no check here (the caller's checksum is its
// check), so it need only be read to its size or reported.
TEST_F(ZipReaderTest, MembersCutAtEveryLengthAreReadWholeOrReported) {
  int failures = 0;
  for (const char* file : {"info-zip.zip", "bsdtar.zip", "7zz-lzma.zip", "7zz-bzip2.zip", "zstd"}) {
    const std::string archive = std::string(file) == "zstd" ? BuildZip({testing::ZstdMember("game.z64", ZstdImage())}) : Fixture(file);
    ASSERT_FALSE(archive.empty());
    const uint32_t directory = testing::GetLe(archive, archive.size() - 22 + 16, 4);
    for (uint32_t cut = 0; cut <= directory; ++cut) {
      SCOPED_TRACE(std::string(file) + " cut at " + std::to_string(cut));
      std::string damaged = archive.substr(0, cut) + archive.substr(directory);
      testing::PutLe32(&damaged, damaged.size() - 22 + 16, cut);
      Pass pass = ReadAll(damaged);
      ASSERT_TRUE(pass.opened);
      size_t failed = 0;
      for (const Member& m : pass.members) {
        if (m.result != 0) {
          EXPECT_TRUE(m.result == -1 || m.result == -3) << m.result;
          EXPECT_LT(cut, directory);
          ++failed;
        } else if (m.entry.method == 8) {
          // Deflate notices every cut; LZMA and zstd may decode the bytes after a cut to the
          // member's size without noticing, and a stored member has no check either: the
          // caller's CRC-32 check is theirs.
          EXPECT_EQ(Crc(m.bytes), m.entry.crc32) << m.entry.name;
        }
      }
      // One failure for each member that failed, and none of the directory's.
      EXPECT_EQ(pass.failures.size(), failed);
      for (const ZipStatus& f : pass.failures)
        CheckCutMemberFailure(f);
      failures += static_cast<int>(failed);
    }
  }
  EXPECT_GT(failures, 0);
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

  testing::TempDir dir;
  std::FILE* file = std::fopen(dir.Native("x.zip").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  std::error_code ec;
  std::filesystem::resize_file(dir.Native("x.zip"), kStart, ec);
  file = std::fopen(dir.Native("x.zip").c_str(), "r+b");
  ASSERT_NE(file, nullptr);
  bool written = !ec && SeekFile(file, kStart, SEEK_SET) &&
                 std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
  written = std::fclose(file) == 0 && written;
  if (!written) GTEST_SKIP() << "no room for a sparse file here";

  std::unique_ptr<ByteSource> bytes =
      OpenFileSource(*platform_, testing::WindowsForm(dir.Native("x.zip")));
  ASSERT_NE(bytes, nullptr);
  Pass pass = ReadAll(*bytes);
  ASSERT_EQ(pass.members.size(), 1u);
  EXPECT_EQ(pass.members[0].result, 0);
  EXPECT_EQ(Text(pass.members[0].bytes), kText);
  EXPECT_TRUE(pass.failures.empty());
}

}  // namespace
}  // namespace vorn
