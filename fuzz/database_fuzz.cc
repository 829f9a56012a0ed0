// Fuzz target for the database reader: the input is the program's VornN64.db. It is loaded at
// start as a run loads it, and merged again as a run does before it writes its own; every row it
// marks must be a row of the catalogue.
#include "fuzz_support.h"
#include "records/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  tree.Write("bin/VornN64.db", data, size);
  std::unique_ptr<vorn::RunContext> ctx = tree.NewContext();
  vorn::LoadScannedRoms(*ctx);
  vorn::MergeDatabaseOnDisk(*ctx);
  if (ctx->tally.size() != static_cast<size_t>(vorn::Catalogue::BuiltIn().RowCount())) std::abort();
  return 0;
}
