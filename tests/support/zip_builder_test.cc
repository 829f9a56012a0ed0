// The test ZIP builder: its archives are laid out as the format has it, its deflated data comes
// back through zlib, and its overrides land in the fields they name.
#include "support/zip_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace vorn::testing {
namespace {

// Raw deflate data inflated with zlib, as the control for the builder's compression.
std::string RawInflate(const std::string& packed, size_t size) {
  std::string out(size, '\0');
  z_stream stream{};
  inflateInit2(&stream, -15);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "(inflate failed)";
}

uint32_t Crc(const std::string& s) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

TEST(ZipBuilder, LaysOutLocalHeadersDirectoryAndEndRecord) {
  std::string text(3000, 'a');
  std::string zip = BuildZip({{"dir/a.txt", text}, {"b.bin", "stored", false}}, ZipLayout("hello"));

  // The end record closes the archive, followed only by its comment.
  size_t end = zip.size() - 22 - 5;
  EXPECT_EQ(GetLe(zip, end, 4), 0x06054b50u);
  EXPECT_EQ(GetLe(zip, end + 8, 2), 2u);   // entries on this disk
  EXPECT_EQ(GetLe(zip, end + 10, 2), 2u);  // total entries
  EXPECT_EQ(GetLe(zip, end + 20, 2), 5u);
  EXPECT_EQ(zip.substr(end + 22), "hello");
  uint32_t directoryOffset = GetLe(zip, end + 16, 4);
  EXPECT_EQ(directoryOffset + GetLe(zip, end + 12, 4), end);

  // First member: local header at 0, deflated data after the name.
  EXPECT_EQ(GetLe(zip, 0, 4), 0x04034b50u);
  EXPECT_EQ(GetLe(zip, 8, 2), 8u);
  EXPECT_EQ(GetLe(zip, 14, 4), Crc(text));
  uint32_t packed = GetLe(zip, 18, 4);
  EXPECT_EQ(GetLe(zip, 22, 4), 3000u);
  EXPECT_EQ(zip.substr(30, 9), "dir/a.txt");
  EXPECT_EQ(RawInflate(zip.substr(39, packed), 3000), text);

  // Second member: stored verbatim right after the first.
  size_t second = 39 + packed;
  EXPECT_EQ(GetLe(zip, second, 4), 0x04034b50u);
  EXPECT_EQ(GetLe(zip, second + 8, 2), 0u);
  EXPECT_EQ(zip.substr(second + 30 + 5, 6), "stored");

  // The central directory names both members and where their local headers are.
  size_t c = directoryOffset;
  EXPECT_EQ(GetLe(zip, c, 4), 0x02014b50u);
  EXPECT_EQ(GetLe(zip, c + 20, 4), packed);
  EXPECT_EQ(GetLe(zip, c + 42, 4), 0u);
  c += 46 + 9;
  EXPECT_EQ(GetLe(zip, c, 4), 0x02014b50u);
  EXPECT_EQ(GetLe(zip, c + 16, 4), Crc("stored"));
  EXPECT_EQ(GetLe(zip, c + 42, 4), second);
  EXPECT_EQ(zip.substr(c + 46, 5), "b.bin");
}

TEST(ZipBuilder, OverridesLandInTheFieldsTheyName) {
  ZipMember m{"x", "data", false};
  m.method = 12;
  m.versionNeeded = 45;
  m.systemNeeded = 3;
  m.crc32 = 0x11223344;
  m.compressedSize = 7;
  m.uncompressedSize = 9;
  m.diskNumberStart = 2;
  m.localHeaderOffset = 0x01020304;
  m.centralNameLength = 300;
  m.localExtra = "LX";
  ZipLayout layout;
  layout.thisDisk = 1;
  layout.directoryDisk = 2;
  layout.entriesOnDisk = 3;
  layout.totalEntries = 4;
  layout.directorySize = 5;
  layout.directoryOffset = 6;
  layout.commentLength = 7;
  std::string zip = BuildZip({m}, layout);

  // Local header: method, version, CRC and sizes; the extra field after the name.
  EXPECT_EQ(GetLe(zip, 4, 2), 0x032du);
  EXPECT_EQ(GetLe(zip, 8, 2), 12u);
  EXPECT_EQ(GetLe(zip, 14, 4), 0x11223344u);
  EXPECT_EQ(GetLe(zip, 18, 4), 7u);
  EXPECT_EQ(GetLe(zip, 22, 4), 9u);
  EXPECT_EQ(GetLe(zip, 26, 2), 1u);
  EXPECT_EQ(GetLe(zip, 28, 2), 2u);
  EXPECT_EQ(zip.substr(30, 7), "xLXdata");

  // Central header: the same, plus the fields only it has.
  size_t c = 37;
  EXPECT_EQ(GetLe(zip, c, 4), 0x02014b50u);
  EXPECT_EQ(GetLe(zip, c + 6, 2), 0x032du);
  EXPECT_EQ(GetLe(zip, c + 10, 2), 12u);
  EXPECT_EQ(GetLe(zip, c + 16, 4), 0x11223344u);
  EXPECT_EQ(GetLe(zip, c + 20, 4), 7u);
  EXPECT_EQ(GetLe(zip, c + 24, 4), 9u);
  EXPECT_EQ(GetLe(zip, c + 28, 2), 300u);
  EXPECT_EQ(GetLe(zip, c + 34, 2), 2u);
  EXPECT_EQ(GetLe(zip, c + 42, 4), 0x01020304u);

  size_t end = c + 46 + 1;
  ASSERT_EQ(zip.size(), end + 22);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(GetLe(zip, end + 4 + 2 * i, 2), i + 1u);
  EXPECT_EQ(GetLe(zip, end + 12, 4), 5u);
  EXPECT_EQ(GetLe(zip, end + 16, 4), 6u);
  EXPECT_EQ(GetLe(zip, end + 20, 2), 7u);
}

}  // namespace
}  // namespace vorn::testing
