// Fuzz target for the gzip route: the input is a file named "game.z64.gz" in the collection,
// handed to the dispatcher as the walk hands it, once in a list run (where a trailer CRC the
// catalogue knows is taken as it stands) and once in a scan run (where the stream is inflated).
#include "core/image_buffer.h"
#include "core/output_files.h"
#include "core/zlib_functions.h"
#include "fuzz_support.h"
#include "walk/dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  static vorn::ZlibFunctions zlib = [] {
    vorn::ZlibFunctions z;
    if (!vorn::BindZlib(tree.platform(), "libz.so.1", &z)) std::abort();
    return z;
  }();
  tree.Write("coll/game.z64.gz", data, size);
  for (int scan = 0; scan < 2; ++scan) {
    std::unique_ptr<vorn::RunContext> ctx = tree.NewContext();
    ctx->zlib = zlib;
    ctx->options.quietMode = 1;
    if (scan) {
      ctx->options.scanMode = 1;
    } else {
      ctx->options.listMode = 1;
      ctx->options.renameMode = 1;
    }
    if (!ctx->imageBuffer.Allocate(vorn::kInitialImageCapacity)) std::abort();
    vorn::Dispatch(*ctx, "game.z64.gz", static_cast<uint32_t>(size));
    vorn::CloseLogs(*ctx);
  }
  tree.ClearCollection();
  return 0;
}
