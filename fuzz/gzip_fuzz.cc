// Fuzz target for the gzip route: the input is a file named "game.z64.gz" in the collection,
// handed to the dispatcher as the walk hands it, once in a list run (where a trailer CRC the
// catalogue knows is taken as it stands) and once in a scan run (where the stream is inflated).
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  tree.Write("coll/game.z64.gz", data, size);
  tree.DispatchInListAndScanRuns("game.z64.gz", size);
  tree.ClearCollection();
  return 0;
}
