// Fuzz target for the ZIP reader: the input is an archive, read from memory. Every entry is
// walked, and every entry of at most 4 MiB is read into a buffer of exactly its size; then the
// archive goes through the walk's ZIP route, as "game.zip" in the collection, in a list run and a
// scan run, which reads every image member into the image buffer. The input is never written to
// a file.
#include <cstdint>
#include <memory>
#include <string>

#include "archive/zip_reader.h"
#include "core/byte_source.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t kLargestRead = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  vorn::MemoryByteSource archive(data, size);
  vorn::ZipStatus status;
  if (vorn::ZipHandle zip = vorn::ZipOpen(archive, &status)) {
    while (const vorn::ZipEntry* entry = vorn::ZipNextEntry(*zip, &status)) {
      if (entry->uncompressedSize > kLargestRead) continue;
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[entry->uncompressedSize]);
      vorn::ZipReadEntry(*zip, *entry, tree.Zlib(), buffer.get(), &status);
    }
    vorn::ZipClose(std::move(zip));
  }

  tree.RouteInListAndScanRuns(vorn::DispatchZipArchive, "game.zip", data, size);
  tree.ClearCollection();
  return 0;
}
