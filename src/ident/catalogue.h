// The built-in catalogue of known dumps and its run-time tally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/catalogue_tally.h"

namespace vorn {

struct RunContext;

// Characters 0..7 and 9..16 of a row are its two CRC texts; the name starts at 18.
inline constexpr int kRowNameOffset = 18;

// Number of rows in the built-in table; rows are indexed 0 .. CatalogueRowCount() - 1.
int CatalogueRowCount();
// The whole row as stored.
const char* CatalogueRow(int row);
// The name of a row: its text after the two CRC columns, label and number parts included.
std::string_view RowName(int row);

// The row's name without its "<label>" and "{number}" parts. A "<" or "{" opens a removed
// run that ends at the next ">" or "}" (removed too); an unclosed run removes the rest.
std::string displayName(int row);
std::string StripLabelParts(std::string_view name);

// First row at or after start whose first or second CRC column equals the first 8 characters
// of text (exact, case-sensitive); -1 when none does, when text is absent or shorter than 8
// characters, or when start is past the last row.
int FindRowByCrc(const char* text, int start);

// The two checksum columns of a table of rows, sorted once, so that a lookup by checksum is a
// binary search instead of a pass over every row. Results are those of the row-by-row scan,
// also for a checksum that several rows (or both columns of one row) hold.
class CrcIndex {
 public:
  CrcIndex(const char* const* rows, int count);
  // As FindRowByCrc, over this index's rows.
  int FindRow(const char* text, int start) const;
  // Whether value is either column of some row, read as the tally reads it.
  bool Contains(uint32_t value) const;

 private:
  struct TextEntry {
    uint64_t text;  // the column's 8 characters as they lie in memory
    int row;
  };
  int count_;
  std::vector<TextEntry> byText_;  // by text, then by row
  std::vector<uint32_t> values_;   // sorted
};

// The index of the built-in table, built on first use (the tally's construction at start-up).
const CrcIndex& CatalogueCrcIndex();

// One entry per row, counters zero, CRC columns parsed.
void BuildCatalogueTally(CatalogueTally* tally);

// Whether value is one of the catalogue's checksums, in either column.
bool IsKnownCrc(uint32_t value);

// Adds one copy of a row, holding the count at the top of its signed 8-bit range.
void CountCopy(int8_t* counter);

struct CatalogueStats {
  int entries = 0;
  int redumps = 0;
  int hacks = 0;
  int bad = 0;
  int unclassed = 0;
};
CatalogueStats CountCatalogueStats();
// Prints the statistics line to standard output, except in a CRC-file export run.
void PrintCatalogueStats(RunContext& ctx);

}  // namespace vorn
