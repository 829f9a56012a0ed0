// Fuzz target for the 7z reader and every decoder chain it builds: the input is an archive, read
// from memory. The header is read and every member of at most 4 MiB decoded into a buffer of
// exactly its size, in archive order (so that solid blocks continue) and then the last one
// again (so that its block starts anew); then the archive goes through the walk's 7z route, as
// "game.7z" in the collection, in a list run and a scan run, when its blocks unpack to at most
// 64 MiB in all: decoding is bounded in memory by design, not in time, and a block that asks
// for gigabytes of a tiny input would only time the target out. The input is never written to a
// file.
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/sevenzip_reader.h"
#include "core/byte_source.h"
#include "fuzz_support.h"

namespace {

constexpr uint64_t kLargestRead = 4 << 20;
constexpr uint64_t kLargestRoute = uint64_t{64} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  vorn::MemoryByteSource bytes(data, size);
  vorn::SevenZipStatus status;
  std::unique_ptr<vorn::SevenZipArchive> archive =
      vorn::SevenZipArchive::Open(bytes, tree.Zlib(), &status);
  if (archive == nullptr) return 0;
  uint64_t unpacked = 0;
  const auto& members = archive->members();
  for (size_t i = 0; i < members.size(); ++i) {
    unpacked += members[i].size;
    if (members[i].size > kLargestRead || unpacked > kLargestRoute) continue;
    std::vector<uint8_t> buffer(members[i].size);
    archive->ReadMember(i, buffer.data(), &status);
  }
  if (!members.empty() && members.back().size <= kLargestRead && unpacked <= kLargestRoute) {
    std::vector<uint8_t> buffer(members.back().size);
    archive->ReadMember(members.size() - 1, buffer.data(), &status);
  }
  archive.reset();

  if (unpacked <= kLargestRoute) {
    tree.RouteInListAndScanRuns(vorn::DispatchSevenZipArchive, "game.7z", data, size);
    tree.ClearCollection();
  }
  return 0;
}
