// The catalogue's run-time tally and its statistics line.
#pragma once

#include <cstdint>

#include "core/catalogue_rows.h"
#include "core/catalogue_tally.h"

namespace vorn {

struct RunContext;

// One entry per row, counters zero, CRC columns parsed.
void BuildCatalogueTally(const Catalogue& catalogue, CatalogueTally* tally);

// Adds one copy of a row, holding the count at the top of its signed 8-bit range.
void CountCopy(int8_t* counter);

struct CatalogueStats {
  int entries = 0;
  int redumps = 0;
  int hacks = 0;
  int bad = 0;
  int unclassed = 0;
};
CatalogueStats CountCatalogueStats(const Catalogue& catalogue);
// Prints the statistics line of the run's catalogue to standard output, except in a CRC-file
// export run.
void PrintCatalogueStats(RunContext& ctx);

}  // namespace vorn
