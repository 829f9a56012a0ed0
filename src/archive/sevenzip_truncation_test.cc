// 7z archives from real writers cut, and damaged byte by byte, with no crash and no read or
// write outside a buffer (the suite also runs under the sanitizers). The header lies at the end,
// so a cut anywhere leaves the archive unopened; to reach the decoders, the packed streams are
// cut instead, with the header moved up behind the cut, and the header's own bytes are changed
// one at a time with its CRC-32 fixed up, to reach the header reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/sevenzip_reader.h"
#include "core/byte_loads.h"
#include "ident/crc32.h"
#include "support/test_context.h"
#include "support/zip_builder.h"

namespace vorn::sevenzip_truncation_test {
namespace {

std::string Fixture(const std::string& name) {
  return testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/7z/" + name);
}

uint32_t CrcOf(const std::string& bytes, size_t from, size_t size) {
  return Crc32(0, reinterpret_cast<const uint8_t*>(bytes.data()) + from, size);
}

// The start header made to say the header lies at offset and has its CRC-32 crc.
void PointHeader(std::string* archive, uint64_t offset, uint32_t crc) {
  for (int i = 0; i < 8; ++i) (*archive)[12 + i] = static_cast<char>(offset >> (8 * i));
  testing::PutLe32(archive, 28, crc);
  testing::PutLe32(archive, 8, CrcOf(*archive, 12, 20));
}

// Opens the archive and reads every member of at most 1 MiB into a buffer of exactly its size;
// returns how many members read back with their stored CRC-32.
int ReadEverything(const std::string& bytes, const ZlibFunctions& zlib, SevenZipStatus* status) {
  MemoryByteSource source(bytes.data(), bytes.size());
  std::unique_ptr<SevenZipArchive> archive = SevenZipArchive::Open(source, zlib, status);
  if (archive == nullptr) return -1;
  int sound = 0;
  for (size_t i = 0; i < archive->members().size(); ++i) {
    const SevenZipMember& m = archive->members()[i];
    if (m.size > (1u << 20)) continue;
    std::vector<uint8_t> out(m.size);
    if (archive->ReadMember(i, out.data(), status) && m.hasCrc &&
        Crc32(0, out.data(), out.size()) == m.crc) {
      ++sound;
    }
  }
  return sound;
}

const char* const kArchives[] = {"lzma2.7z",    "lzma2-solid.7z", "lzma.7z",   "blocks-e.7z",
                                 "header-plain.7z", "bcj.7z",     "delta.7z",  "bzip2.7z",
                                 "deflate.7z",  "py7zr-zstd-solid.7z", "empty-members.7z",
                                 "encrypted.7z", "encrypted-header.7z", "ppmd.7z"};

class SevenZipCut : public ::testing::TestWithParam<const char*> {};

// Every prefix is refused, each with the reason its length calls for.
TEST_P(SevenZipCut, EveryPrefixIsRefused) {
  const std::string bytes = Fixture(GetParam());
  ASSERT_FALSE(bytes.empty());
  testing::BoundZlib zlib;
  for (size_t length = 0; length < bytes.size(); ++length) {
    SevenZipStatus status;
    ASSERT_EQ(ReadEverything(bytes.substr(0, length), zlib.functions(), &status), -1) << length;
    const char* reason = length == 0 ? "Empty file"
                         : length < 6 ? "Not a 7z archive"
                                      : "Unexpected end of archive";
    EXPECT_EQ(status.reason, reason) << length;
  }
}

// The packed streams cut at every length, the header moved up behind the cut: the blocks then
// claim bytes the header now holds, or lie past the end. Members either read back with their
// CRC-32 or fail; the whole archive reads every member back.
TEST_P(SevenZipCut, PackedStreamsCutAtEveryLengthFailCleanly) {
  const std::string bytes = Fixture(GetParam());
  const uint64_t headerAt = 32 + LoadLe64(reinterpret_cast<const uint8_t*>(bytes.data()) + 12);
  const std::string header = bytes.substr(headerAt);
  testing::BoundZlib zlib;
  int whole = -2;
  for (uint64_t cut = 32; cut <= headerAt; ++cut) {
    std::string damaged = bytes.substr(0, cut) + header;
    PointHeader(&damaged, cut - 32, CrcOf(header, 0, header.size()));
    SevenZipStatus status;
    const int sound = ReadEverything(damaged, zlib.functions(), &status);
    if (cut == headerAt) whole = sound;
  }
  SevenZipStatus status;
  EXPECT_EQ(whole, ReadEverything(bytes, zlib.functions(), &status));
}

// Every byte of the header (as stored: packed, for an encoded one) changed in turn, its CRC-32
// fixed up so that the reader parses what it finds.
TEST_P(SevenZipCut, EveryHeaderByteChangedIsParsedSafely) {
  const std::string bytes = Fixture(GetParam());
  const uint64_t headerAt = 32 + LoadLe64(reinterpret_cast<const uint8_t*>(bytes.data()) + 12);
  testing::BoundZlib zlib;
  for (uint64_t at = headerAt; at < bytes.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      std::string damaged = bytes;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      PointHeader(&damaged, headerAt - 32, CrcOf(damaged, headerAt, bytes.size() - headerAt));
      SevenZipStatus status;
      ReadEverything(damaged, zlib.functions(), &status);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, SevenZipCut, ::testing::ValuesIn(kArchives),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.size() - 3);
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vorn::sevenzip_truncation_test
