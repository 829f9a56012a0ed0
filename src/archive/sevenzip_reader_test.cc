// The 7z reader over archives from real writers (tests/data/7z, whose MANIFEST says how each
// was made and what a reader should answer), and over headers damaged on purpose.
#include "archive/sevenzip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/byte_loads.h"
#include "ident/crc32.h"
#include "support/test_context.h"

namespace vorn::sevenzip_test {
namespace {

std::string Fixture(const std::string& name) {
  return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/7z/" + name);
}

// What a member should be: its name, size and CRC-32 (none for an empty file), and the reason
// its read fails, or "" when it reads back whole.
struct Expected {
  const char* name;
  uint64_t size;
  uint32_t crc;
  const char* failure = "";
};

const Expected kAlpha{"alpha.z64", 131072, 0xfde64ecd};
const Expected kBeta{"beta.z64", 196608, 0x18015ea2};
const Expected kReadme{"docs/readme.txt", 259, 0xc3ccae88};

struct Case {
  const char* archive;
  std::vector<Expected> members;
};

class SevenZipFixtures : public ::testing::TestWithParam<Case> {};

// Every member is listed with the stored name, size and CRC, and reads back to bytes of that
// CRC, in archive order (a solid block decoded once) and again in reverse order (each read
// starting its block anew).
TEST_P(SevenZipFixtures, ListsAndReadsEveryMember) {
  const Case& c = GetParam();
  const std::string bytes = Fixture(c.archive);
  ASSERT_FALSE(bytes.empty());
  MemoryByteSource source(bytes);
  testing::BoundZlib zlib;
  SevenZipStatus status;
  std::unique_ptr<SevenZipArchive> archive =
      SevenZipArchive::Open(source, zlib.functions(), &status);
  ASSERT_NE(archive, nullptr) << status.reason;

  std::vector<size_t> files;  // the members with data
  for (size_t i = 0; i < archive->members().size(); ++i) {
    if (archive->members()[i].hasStream) files.push_back(i);
  }
  ASSERT_EQ(files.size(), c.members.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t k = 0; k < files.size(); ++k) {
      const size_t at = pass == 0 ? k : files.size() - 1 - k;
      const SevenZipMember& m = archive->members()[files[at]];
      const Expected& e = c.members[at];
      EXPECT_EQ(m.name, e.name);
      EXPECT_EQ(m.size, e.size);
      EXPECT_TRUE(m.hasCrc);
      EXPECT_EQ(m.crc, e.crc);
      std::vector<uint8_t> out(m.size);
      const bool read = archive->ReadMember(files[at], out.data(), &status);
      if (*e.failure != '\0') {
        EXPECT_FALSE(read) << e.name;
        EXPECT_EQ(status.reason, std::string(e.name) + ": " + e.failure);
        EXPECT_EQ(status.advice, SevenZipAdvice::kUnsupported);
      } else {
        ASSERT_TRUE(read) << e.name << ": " << status.reason;
        EXPECT_EQ(Crc32(0, out.data(), out.size()), e.crc) << e.name;
      }
    }
  }
}

const Expected kAlphaPpmd{"alpha.z64", 131072, 0xfde64ecd, "unsupported method PPMd"};
const Expected kAlphaLocked{"alpha.z64", 131072, 0xfde64ecd, "encrypted"};
const Expected kReadmeLocked{"docs/readme.txt", 259, 0xc3ccae88, "encrypted"};

INSTANTIATE_TEST_SUITE_P(
    Writers, SevenZipFixtures,
    ::testing::Values(Case{"lzma2.7z", {kAlpha, kBeta, kReadme}},
                      Case{"lzma2-solid.7z", {kAlpha, kBeta, kReadme}},
                      Case{"lzma.7z", {kAlpha, kBeta, kReadme}},
                      Case{"blocks-e.7z", {kAlpha, kBeta, kReadme}},
                      Case{"blocks-e-qs.7z", {kReadme, kAlpha, kBeta}},
                      Case{"header-plain.7z", {kAlpha, kBeta, kReadme}},
                      Case{"bcj.7z", {kAlpha}}, Case{"delta.7z", {kAlpha}},
                      Case{"bzip2.7z", {kAlpha, kBeta, kReadme}},
                      Case{"deflate.7z", {kAlpha, kBeta, kReadme}},
                      Case{"p7zip-solid.7z", {kAlpha, kBeta}},
                      Case{"py7zr-zstd.7z", {kAlpha}},
                      Case{"py7zr-zstd-solid.7z", {kAlpha, kBeta}},
                      Case{"empty-members.7z", {kAlpha, kReadme}},
                      Case{"ppmd.7z", {kAlphaPpmd}},
                      Case{"encrypted.7z", {kAlphaLocked, kReadmeLocked}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string name = info.param.archive;
      name = name.substr(0, name.size() - 3);
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// A source that counts the bytes read from it.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(const std::string& bytes) : inner_(bytes) {}
  uint64_t Size() const override { return inner_.Size(); }
  size_t ReadAt(uint64_t offset, void* into, size_t size) override {
    const size_t got = inner_.ReadAt(offset, into, size);
    read += got;
    return got;
  }
  uint64_t read = 0;

 private:
  MemoryByteSource inner_;
};

// The members of a solid block read in order are decoded in one pass: every packed byte is read
// once. Read last to first, each read starts the block anew.
TEST(SevenZipReader, ASolidBlockReadInOrderIsDecodedOnce) {
  const std::string bytes = Fixture("header-plain.7z");
  testing::BoundZlib zlib;
  for (bool inOrder : {true, false}) {
    CountingSource source(bytes);
    SevenZipStatus status;
    auto archive = SevenZipArchive::Open(source, zlib.functions(), &status);
    ASSERT_NE(archive, nullptr) << status.reason;
    const uint64_t header = source.read;
    const size_t n = archive->members().size();
    ASSERT_EQ(n, 3u);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = inOrder ? k : n - 1 - k;
      std::vector<uint8_t> out(archive->members()[i].size);
      ASSERT_TRUE(archive->ReadMember(i, out.data(), &status)) << status.reason;
    }
    const uint64_t packed = bytes.size() - header;  // all but the headers, read at open
    if (inOrder) {
      EXPECT_LE(source.read - header, packed);
    } else {
      EXPECT_GT(source.read - header, 2 * packed);
    }
  }
}

TEST(SevenZipReader, TellsFoldersAndEmptyFilesFromMembersWithData) {
  const std::string bytes = Fixture("empty-members.7z");
  MemoryByteSource source(bytes);
  testing::BoundZlib zlib;
  SevenZipStatus status;
  auto archive = SevenZipArchive::Open(source, zlib.functions(), &status);
  ASSERT_NE(archive, nullptr) << status.reason;
  const std::vector<SevenZipMember>& m = archive->members();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0].name, "saves");
  EXPECT_TRUE(m[0].isFolder);
  EXPECT_EQ(m[1].name, "docs/empty.txt");
  EXPECT_FALSE(m[1].isFolder);
  EXPECT_FALSE(m[1].hasStream);
  EXPECT_FALSE(m[1].hasCrc);
  EXPECT_EQ(m[1].size, 0u);
}

// Archives that cannot be opened, each with its one reason and advice.
TEST(SevenZipReader, RefusesWhatItCannotOpen) {
  std::string plain = Fixture("header-plain.7z");
  // The start header's CRC covers bytes 12..31; the header's CRC is at 28.
  std::string badStart = plain;
  badStart[12] ^= 1;
  std::string badHeader = plain;
  badHeader[badHeader.size() - 3] ^= 1;
  std::string newer = plain;
  newer[6] = 1;
  std::string pastEnd = plain;
  pastEnd[20] = static_cast<char>(0xff);  // the header's size, CRC fixed up below
  const uint32_t crc = Crc32(0, reinterpret_cast<const uint8_t*>(pastEnd.data()) + 12, 20);
  for (int i = 0; i < 4; ++i) pastEnd[8 + i] = static_cast<char>(crc >> (8 * i));

  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
    SevenZipAdvice advice;
  } cases[] = {
      {"empty", "", "Empty file", SevenZipAdvice::kCorrupt},
      {"not 7z", "PK\3\4 and more bytes than a signature", "Not a 7z archive",
       SevenZipAdvice::kCorrupt},
      {"cut in the signature header", plain.substr(0, 20), "Unexpected end of archive",
       SevenZipAdvice::kCorrupt},
      {"start header CRC", badStart, "Bad CRC-32 of the start header", SevenZipAdvice::kCorrupt},
      {"header CRC", badHeader, "Bad CRC-32 of the header", SevenZipAdvice::kCorrupt},
      {"version", newer, "Version too new", SevenZipAdvice::kUnsupported},
      {"header past the end", pastEnd, "Unexpected end of archive", SevenZipAdvice::kCorrupt},
      {"encrypted header", Fixture("encrypted-header.7z"), "encrypted",
       SevenZipAdvice::kUnsupported},
  };
  testing::BoundZlib zlib;
  for (const auto& c : cases) {
    MemoryByteSource source(c.bytes.data(), c.bytes.size());
    SevenZipStatus status;
    EXPECT_EQ(SevenZipArchive::Open(source, zlib.functions(), &status), nullptr) << c.what;
    EXPECT_EQ(status.reason, c.reason) << c.what;
    EXPECT_EQ(status.advice, c.advice) << c.what;
  }
}

}  // namespace
}  // namespace vorn::sevenzip_test
