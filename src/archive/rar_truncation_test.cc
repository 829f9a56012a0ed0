// Every test archive cut at every length: listed, and its members extracted, with no crash and
// no read or write outside a buffer (the suite also runs under the sanitizers). The list only
// grows with the length, and a member cut short comes out short or not at all, never longer than
// announced.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/rar_reader.h"
#include "platform/platform.h"
#include "support/test_context.h"

namespace vorn {
namespace {

// A platform whose only file is the prefix under test, served from memory.
class PrefixPlatform : public Platform {
 public:
  std::string bytes;
  size_t length = 0;

  std::FILE* OpenFile(const std::string&, const char*) override {
    return testing::StreamOver(bytes.data(), length);
  }
  bool GetCurrentDir(std::string*) override { return false; }
  bool SetCurrentDir(const std::string&) override { return false; }
  std::string ProgramPath() override { return ""; }
  bool Enumerate(const std::string&, std::vector<DirEntry>*) override { return false; }
  bool FileSize(const std::string&, uint32_t*) override { return false; }
  std::string SystemPath(const std::string& p) override { return p; }
  bool MakeDir(const std::string&) override { return false; }
  bool Move(const std::string&, const std::string&) override { return false; }
  bool Replace(const std::string&, const std::string&) override { return false; }
  bool Remove(const std::string&) override { return false; }
  bool Copy(const std::string&, const std::string&) override { return false; }
  PlatformError LastError() override { return PlatformError::kOther; }
  bool FinalPath(const std::string&, std::string*) override { return false; }
  bool LockFile(std::FILE*, int) override { return false; }
  void* OpenLibrary(const std::string&) override { return nullptr; }
  void* FindSymbol(void*, const char*) override { return nullptr; }
  void CloseLibrary(void*) override {}
};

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
  VORN_SWEEP_LEFT_TO_NATIVE_SUITES();
  std::ifstream in(std::string(VORN_TESTDATA_DIR) + "/rar/" + GetParam(), std::ios::binary);
  PrefixPlatform platform;
  platform.bytes.assign(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(platform.bytes.empty());
  const size_t size = platform.bytes.size();

  std::vector<size_t> blockStarts;  // a file header is listed once its first byte is there
  size_t listed = 0;
  for (platform.length = 0; platform.length < size; ++platform.length) {
    RarMemberList list;
    RarListMembers(platform, "cut.rar", &list);
    ASSERT_GE(list.size(), listed) << platform.length;
    if (list.size() > listed) blockStarts.push_back(platform.length - 1);
    listed = list.size();
  }

  // One output buffer for every length, as a run has one image buffer.
  RarReader reader(platform);
  std::vector<uint8_t> output(8u << 20);
  const RarOutputFor intoOutput = [&output](uint32_t) { return output.data(); };
  for (platform.length = 0; platform.length < size; ++platform.length) {
    if (!NearStructure(platform.length, blockStarts, size)) continue;
    RarMemberList list;
    if (RarListMembers(platform, "cut.rar", &list) == 0) continue;
    const RarEntry& entry = list.back();
    RarExtraction x;
    if (reader.ExtractMember("cut.rar", entry.name, output.size(), intoOutput, &x)) {
      ASSERT_LE(x.length, entry.unpackedSize) << platform.length << " " << entry.name;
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
