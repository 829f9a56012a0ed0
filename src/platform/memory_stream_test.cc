// Streams in memory against real files of the same mode: a writing stream captures what such a
// file holds, after a flush and after the close, and a reading stream reads back what such a
// file gives. Where text files end lines with CR LF, so must the captures.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_context.h"

namespace vorn {
namespace {

using testing::TempDir;

std::string ReadToEndAndClose(std::FILE* file) {
  std::string bytes;
  for (int c; (c = std::fgetc(file)) != EOF;)
    bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

TEST(MemoryStreams, WritersCaptureWhatAFileOfTheSameModeHolds) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform();
  const std::string first = "N: \"Game (U) [!].z64\"  O: \"game.z64\"\n\n";
  const std::string second = "last line\nno line end";
  for (const char* mode : {"w", "wb", "a"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::unique_ptr<MemoryCapture> capture;
    std::FILE* memory = platform->OpenMemoryWriter(mode, &capture);
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(capture, nullptr);
    std::FILE* file = platform->OpenFile(dir.windowsPath() + "\\log.txt", mode);
    ASSERT_NE(file, nullptr);

    for (std::FILE* stream : {memory, file}) {
      std::fputs(first.c_str(), stream);
      std::fflush(stream);
    }
    EXPECT_EQ(capture->Bytes(), dir.Read("log.txt"));
    EXPECT_NE(capture->Bytes(), "");
    for (std::FILE* stream : {memory, file}) {
      std::fputs(second.c_str(), stream);
      EXPECT_EQ(std::fclose(stream), 0);
    }
    // The capture outlives its stream, and nothing but the real file appeared in the folder.
    EXPECT_EQ(capture->Bytes(), dir.Read("log.txt"));
    EXPECT_EQ(dir.Tree(), std::vector<std::string>{"log.txt"});
  }
}

TEST(MemoryStreams, ReadersReadWhatAFileOfTheSameModeGives) {
  const std::unique_ptr<Platform> platform = MakeSystemPlatform();
  const std::string bytes = std::string("one\r\ntwo\nthree\r\n\r\n\0four", 24);
  TempDir dir;
  dir.Write("data.txt", bytes);
  for (const char* mode : {"r", "rb"}) {
    SCOPED_TRACE(mode);
    std::FILE* file = platform->OpenFile(dir.windowsPath() + "\\data.txt", mode);
    ASSERT_NE(file, nullptr);
    std::FILE* memory = platform->OpenMemoryReader(bytes, mode);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(ReadToEndAndClose(memory), ReadToEndAndClose(file));
  }
  std::FILE* empty = platform->OpenMemoryReader("", "rb");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(ReadToEndAndClose(empty), "");
}

}  // namespace
}  // namespace vorn
