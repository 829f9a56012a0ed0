// The byte sources: a file reads as the same bytes held in memory, whatever the order of reads.
#include "core/byte_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "support/test_context.h"

namespace vorn {
namespace {

// Reads that go forward without a gap (the file's stream needs no seek), to the end and past it,
// and back again after a read that met the end.
TEST(ByteSource, AFileReadsAsTheSameBytesInMemoryInAnyOrder) {
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 256);
  testing::TempDir dir;
  dir.Write("f.bin", bytes);
  std::unique_ptr<Platform> platform = MakeSystemPlatform();
  FileSourceError error = FileSourceError::kCannotOpen;
  std::unique_ptr<ByteSource> file =
      OpenFileSource(*platform, testing::WindowsForm(dir.Native("f.bin")), &error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, FileSourceError::kNone);
  MemoryByteSource memory(bytes);
  EXPECT_EQ(file->Size(), bytes.size());
  EXPECT_EQ(memory.Size(), bytes.size());

  const struct {
    uint64_t offset;
    size_t size;
    size_t got;
  } reads[] = {
      {0, 100, 100}, {100, 4000, 4000}, {4100, 1, 1},       {9990, 100, 10},
      {10000, 1, 0}, {4100, 50, 50},    {4150, 50, 50},     {20000, 5, 0},
      {0, 0, 0},     {3, 10000, 9997},  {1ull << 40, 8, 0}, {9999, 1, 1},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + "+" + std::to_string(r.size));
    for (ByteSource* source : {file.get(), static_cast<ByteSource*>(&memory)}) {
      std::string into(r.size, '\xEE');
      EXPECT_EQ(source->ReadAt(r.offset, into.data(), r.size), r.got);
      EXPECT_EQ(into.substr(0, r.got), bytes.substr(r.offset < bytes.size() ? r.offset : 0, r.got));
    }
  }

  EXPECT_EQ(OpenFileSource(*platform, testing::WindowsForm(dir.Native("missing.bin")), &error),
            nullptr);
  EXPECT_EQ(error, FileSourceError::kCannotOpen);
}

}  // namespace
}  // namespace vorn
