// The catalogue's tally and the statistics line.
#include "ident/catalogue.h"

#include <cstdio>

#include "core/run_context.h"

namespace vorn {
namespace {

// A plain substring test, case-sensitive and at any position, so "[b" matches "[b1]" as well as
// "[beta".
bool Contains(std::string_view name, const char* text) {
  return name.find(text) != std::string_view::npos;
}

}  // namespace

// assign replaces whatever the tally held with one default entry per row; the first CRC column
// starts the row and the second starts at offset 9, after eight hex characters and a space.
void BuildCatalogueTally(const Catalogue& catalogue, CatalogueTally* tally) {
  tally->assign(catalogue.RowCount(), TallyEntry{});
  for (int row = 0; row < catalogue.RowCount(); ++row) {
    (*tally)[row].crcBigEndian = ParseCrcColumn(catalogue.Row(row));
    (*tally)[row].crcByteSwapped = ParseCrcColumn(catalogue.Row(row) + 9);
  }
}

// Stops at 127 so the increment never overflows int8_t: 126 becomes 127, and a further copy leaves
// it at 127.
void CountCopy(int8_t* counter) {
  if (*counter < INT8_MAX) ++*counter;
}

CatalogueStats CountCatalogueStats(const Catalogue& catalogue) {
  CatalogueStats stats;
  stats.entries = catalogue.RowCount();
  for (int row = 0; row < catalogue.RowCount(); ++row) {
    std::string_view name = catalogue.RowName(row);
    // The tests are independent, so one name can count in several categories: "[b1][f2]" counts
    // only as bad, and "[t1]" counts as a hack/trainer.
    if (Contains(name, "[h") || Contains(name, "[t") || Contains(name, "Hack)")) ++stats.hacks;
    if (Contains(name, "[!]")) ++stats.redumps;
    if (Contains(name, "[b") || Contains(name, "[o")) ++stats.bad;
    if (Contains(name, "ZZZ_")) ++stats.unclassed;
  }
  return stats;
}

void PrintCatalogueStats(RunContext& ctx) {
  if (ctx.options.messMode != 0) return;
  CatalogueStats stats = CountCatalogueStats(*ctx.catalogue);
  // Stays empty unless some row is unclassed; 32 bytes hold the wording with any int value.
  char suffix[32] = "";
  if (stats.unclassed != 0)
    std::snprintf(suffix, sizeof suffix, " (%d unclassed)", stats.unclassed);
  std::fprintf(ctx.out, "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d bad/overdumps\n",
               stats.entries, suffix, stats.redumps, stats.hacks, stats.bad);
}

}  // namespace vorn
