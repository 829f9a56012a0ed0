// Joining of split images on real files.
#include "ident/multipart.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/test_context.h"

namespace vorn {
namespace {

using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::TestContext;

class MultipartTest : public ::testing::Test {
 protected:
  MultipartTest() : cd_(dir_.path()) { EXPECT_TRUE(EnsureCapacity(t_.ctx(), 1 << 16)); }

  // Puts the first part in the buffer as the dispatcher would, and joins.
  uint32_t Join(const std::string& name) {
    std::string first = dir_.Read(name);
    EXPECT_TRUE(EnsureCapacity(t_.ctx(), static_cast<uint32_t>(first.size())));
    std::copy(first.begin(), first.end(), t_->imageBuffer.data());
    return JoinMultipart(t_.ctx(), name, static_cast<uint32_t>(first.size()));
  }

  TempDir dir_;
  ScopedCurrentDir cd_;
  TestContext t_;
};

TEST_F(MultipartTest, SchemesAndPartLayouts) {
  const std::string a(2048, 'a'), b(1024, 'b'), c(1024, 'c');
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string first, joinedName, joined, out;
  } cases[] = {
      // Numbered parts; a 512-byte header is skipped, bytes past whole kilobytes are not used.
      {{{"game.1", a}, {"game.2", std::string(512, 'H') + b}, {"game.3", c + "tail"}},
       "game.1",
       "game.smd",
       a + b + c,
       "Scanning Multipart file game.2\n"},
      // A part of 512 bytes or less adds nothing but the set goes on.
      {{{"x.1", a}, {"x.2", "short"}, {"x.3", b}},
       "x.1",
       "x.smd",
       a + b,
       "Scanning Multipart file x.2\n"},
      // Lettered parts need the SF start.
      {{{"SFGAMEA.078", a}, {"SFGAMEB.078", b}},
       "SFGAMEA.078",
       "SFGAME.smd",
       a + b,
       "Scanning Multipart file SFGAMEB.078\n"},
      {{{"GAMEA.078", a}, {"GAMEB.078", b}}, "GAMEA.078", "", a, ""},
      {{{"alone.1", a}}, "alone.1", "", a, ""},
  };
  for (const Case& k : cases) {
    for (const auto& [name, bytes] : k.files)
      dir_.Write(name, bytes);
    uint32_t length = Join(k.first);
    EXPECT_EQ(length, k.joined.size()) << k.first;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t_->imageBuffer.data()), length), k.joined);
    if (!k.joinedName.empty()) EXPECT_EQ(dir_.Read(k.joinedName), k.joined) << k.first;
    for (const auto& [name, bytes] : k.files) {
      EXPECT_EQ(dir_.Read(name), bytes) << name;
      ASSERT_EQ(std::remove(dir_.Native(name).c_str()), 0);
    }
    if (!k.joinedName.empty()) std::remove(dir_.Native(k.joinedName).c_str());
  }
  EXPECT_EQ(t_.out(),
            "Scanning Multipart file game.2\nScanning Multipart file x.2\n"
            "Scanning Multipart file SFGAMEB.078\n");
}

TEST_F(MultipartTest, AnUnfinishedSetWritesNoJoinedFileAndAnExistingOneStays) {
  const std::string a(2048, 'a');
  dir_.Write("big.1", a);
  dir_.Write("big.2", "");
  std::filesystem::resize_file(dir_.Native("big.2"), 68158464);  // past the largest image
  EXPECT_EQ(Join("big.1"), a.size());
  EXPECT_FALSE(dir_.Exists("big.smd"));

  dir_.Write("own.1", a);
  dir_.Write("own.2", a);
  dir_.Write("own.smd", "the user's file");
  EXPECT_EQ(Join("own.1"), 2 * a.size());
  EXPECT_EQ(dir_.Read("own.smd"), "the user's file");
}

}  // namespace
}  // namespace vorn
