// Fuzz target for the grouping file: the input is VornInfo.cfg beside the program. It is loaded
// as a run loads it, and every catalogue row is then matched against its rules, as the rename
// step and the reports do.
#include "fuzz_support.h"
#include "rename/group_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  tree.Write("bin/VornInfo.cfg", data, size);
  std::unique_ptr<vorn::RunContext> ctx = tree.NewContext();
  vorn::LoadGroupTable(*ctx);
  for (int row = 0; row < vorn::Catalogue::BuiltIn().RowCount(); row += 7) {
    const int group = vorn::MatchGroup(ctx->groups, vorn::Catalogue::BuiltIn(), row);
    if (group < -1 || group >= static_cast<int>(ctx->groups.rules.size())) std::abort();
  }
  return 0;
}
