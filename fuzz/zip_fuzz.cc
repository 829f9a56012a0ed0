// Fuzz target for the ZIP reader: the input is an archive file, "game.zip" in the collection. It
// is opened as the dispatcher opens one, every entry is walked, and every entry of at most 4 MiB
// is read into a buffer of exactly its size; then the archive goes through the walk's archive
// route in a list run and a scan run, which reads every image member into the image buffer.
#include <cstdint>
#include <memory>
#include <string>

#include "archive/zip_reader.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t kLargestRead = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  tree.Write("coll/game.zip", data, size);

  vorn::RunContext ctx(tree.platform(), tree.sink(), tree.sink(), nullptr);
  ctx.zlib = tree.Zlib();
  // The log counts as already open, so the inflate step's detail lines are written too.
  ctx.archiveErrorLog = tree.sink();
  if (vorn::ZipHandle zip = vorn::ZipOpen(ctx, "game.zip")) {
    while (const vorn::ZipEntry* entry = vorn::ZipNextEntry(ctx, *zip)) {
      if (entry->uncompressedSize > kLargestRead) continue;
      std::unique_ptr<uint8_t[]> buffer(new uint8_t[entry->uncompressedSize]);
      vorn::ZipReadEntry(ctx, *zip, *entry, buffer.get());
    }
    vorn::ZipClose(std::move(zip));
  }

  tree.DispatchInListAndScanRuns("game.zip", size);
  tree.ClearCollection();
  return 0;
}
