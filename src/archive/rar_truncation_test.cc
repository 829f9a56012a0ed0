// Every test archive cut at every length: listed, and its members extracted, with no crash and
// no read or write outside a buffer (the suite also runs under the sanitizers). The list only
// grows with the length, and a member cut short does not come out: an extraction that succeeds
// gives exactly the size its member announces (a member whose name was cut may match another).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "archive/rar_reader.h"
#include "core/byte_source.h"
#include "support/test_context.h"

namespace vorn {
namespace {

// Every prefix is listed. Extraction, which decodes the member from its start each time, runs
// where a cut can change what the reader sees: the last listed member (members wholly before the
// cut read exactly as in the whole archive, which the fixture test extracts) at every length
// near a block start (where the list grows), near the first refill of a member's data, at the
// end of the file, and at every 61st length between them.
bool NearStructure(size_t length, const std::vector<size_t>& blockStarts, size_t size) {
  if (length % 61 == 0 || length + 256 >= size) return true;
  for (size_t block : blockStarts) {
    if (length >= block && length < block + 512) return true;
    if (length + 64 >= block && length < block) return true;
    if (length + 64 >= block + 8192 && length < block + 8192 + 128) return true;
  }
  return false;
}

class RarTruncation : public ::testing::TestWithParam<const char*> {};

TEST_P(RarTruncation, EveryPrefixListsAndExtractsSafely) {
  const std::string bytes =
      testing::ReadFile(std::string(VORN_TESTDATA_DIR) + "/rar/" + GetParam());
  ASSERT_FALSE(bytes.empty());
  const size_t size = bytes.size();

  std::vector<size_t> blockStarts;  // a file header is listed once its first byte is there
  size_t listed = 0;
  for (size_t length = 0; length < size; ++length) {
    MemoryByteSource cut(bytes.data(), length);
    RarMemberList list;
    RarListMembers(cut, &list);
    ASSERT_GE(list.size(), listed) << length;
    if (list.size() > listed) blockStarts.push_back(length - 1);
    listed = list.size();
  }

  // One output buffer for every length, as a run has one image buffer.
  RarReader reader;
  std::vector<uint8_t> output(8u << 20);
  const RarOutputFor intoOutput = [&output](uint32_t) { return output.data(); };
  for (size_t length = 0; length < size; ++length) {
    if (!NearStructure(length, blockStarts, size)) continue;
    MemoryByteSource cut(bytes.data(), length);
    RarMemberList list;
    if (RarListMembers(cut, &list) == 0) continue;
    const RarEntry& entry = list.back();
    RarExtraction x;
    if (reader.ExtractMember(cut, entry.name, output.size(), intoOutput, &x)) {
      ASSERT_EQ(x.length, x.size) << length << " " << entry.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RarArchives, RarTruncation,
    ::testing::Values("junrar-rar20-password-stored.rar", "rarfile-rar15-comment.rar",
                      "rarfile-rar2-unix-owner.rar", "rarfile-rar202-comment-nopsw.rar",
                      "sharpcompress-Rar2.rar", "zxtune-test_v2.rar", "zxtune-test_v2solid5.rar",
                      "wrap-1536KiB.rar", "audio4-block4096.rar", "mixed.rar",
                      "solid-tables-end.rar", "solid-tables-start.rar", "stored.rar"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string name(info.param);
      name.resize(name.size() - 4);  // ".rar"
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace vorn
