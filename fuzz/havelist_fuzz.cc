// Fuzz target for the reload of an earlier Have report: the input is N64Have.txt in the start
// folder of a run that reads no database.
#include "fuzz_support.h"
#include "records/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  tree.Write("coll/N64Have.txt", data, size);
  std::unique_ptr<vorn::RunContext> ctx = tree.NewContext();
  ctx->options.noDatabase = 1;
  ctx->options.quietMode = 1;
  vorn::LoadScannedRoms(*ctx);
  if (ctx->tally.size() != static_cast<size_t>(vorn::Catalogue::BuiltIn().RowCount())) std::abort();
  return 0;
}
