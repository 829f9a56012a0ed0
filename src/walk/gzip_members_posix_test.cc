// Gzip files inflated member by member, held against gzip -dc itself: every cut, every flipped
// byte and a few tails of a two-member file get the same verdict and, when read, the same data.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <vector>

#include "core/byte_source.h"
#include "support/synth_image.h"
#include "support/test_context.h"
#include "walk/gzip_members.h"

namespace vorn {
namespace {

using testing::Gzip;

// Each file is run through gzip -dc and through InflateGzipMembers, and the two must agree on
// whether it reads, and on what it holds when it does.
TEST(GzipMembersAgainstGzip, EveryCutAndFlippedByteGetsGzipsVerdict) {
  // std::system returns nonzero when no gzip command can be run, and the test is skipped.
  if (std::system("gzip --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gzip here";
  testing::TestContext t;
  BindZlib(t->platform, VORN_ZLIB_NAME, &t->zlib);
  testing::TempDir dir;

  const std::string a = Gzip("the first of two members, "), b = Gzip("and the second\n");
  const std::string whole = a + b;
  std::vector<std::string> files;
  // Every strict prefix, from the empty file up to one byte short of both members.
  for (size_t length = 0; length < whole.size(); ++length)
    files.push_back(whole.substr(0, length));
  for (size_t at = 0; at < whole.size(); ++at) {
    // Each byte gets its lowest and its highest bit flipped, two files per byte.
    for (char bit : {'\x01', '\x80'}) {
      std::string flipped = whole;
      flipped[at] = static_cast<char>(flipped[at] ^ bit);
      files.push_back(flipped);
    }
  }
  // Tails of zeros, zeros with other bytes, part of a header, garbage, or a member after zeros.
  for (const std::string& tail :
       {std::string(3, '\0'), std::string("\0\0x", 3), std::string("\x1f"), std::string("\x1f\x8b"),
        std::string("x"), std::string(2, '\0') + a}) {
    files.push_back(whole + tail);
  }

  for (const std::string& bytes : files) {
    dir.Write("in.gz", bytes);
    const std::string command =
        "gzip -dc '" + dir.Native("in.gz") + "' >'" + dir.Native("out") + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Only exit status 0 counts as read; gzip's other statuses all count as refused.
    const bool gzipReads = WEXITSTATUS(status) == 0;

    MemoryByteSource file(bytes);
    uint32_t length = 0;
    const GzipVerdict verdict = InflateGzipMembers(t.ctx(), file, &length);
    // The first disagreement ends the test and prints the bytes of the file.
    ASSERT_EQ(verdict == GzipVerdict::kImage, gzipReads) << ::testing::PrintToString(bytes);
    if (gzipReads) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->imageBuffer.data()), length),
                dir.Read("out"));
    }
  }
  ReleaseZlib(t->platform, &t->zlib);
}

}  // namespace
}  // namespace vorn
