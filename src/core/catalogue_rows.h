// The catalogue a run identifies against: the built-in table, or the rows made from the DAT
// lists the user keeps beside the program. Rows are read-only for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dat_list.h"

namespace vorn {

// Characters 0..7 and 9..16 of a row are its two CRC texts; the name starts at 18.
inline constexpr int kRowNameOffset = 18;

// The value of a CRC column: its 8 hex digits (a character that is none counts as 0).
uint32_t ParseCrcColumn(const char* text);

// The row's name without its "<label>" and "{number}" parts. A "<" or "{" opens a removed
// run that ends at the next ">" or "}" (removed too); an unclosed run removes the rest.
std::string StripLabelParts(std::string_view name);

// The two checksum columns of a table of rows, sorted once, so that a lookup by checksum is a
// binary search instead of a pass over every row. Results are those of the row-by-row scan,
// also for a checksum that several rows (or both columns of one row) hold.
class CrcIndex {
 public:
  CrcIndex(const char* const* rows, int count);
  // The first row at or after start whose first or second CRC column equals the first 8
  // characters of text (exact, case-sensitive); -1 when none does, when text is absent or
  // shorter than 8 characters, or when start is past the last row.
  int FindRow(const char* text, int start) const;
  // The first row holding value in either column, read as the tally reads it; -1 when none.
  int FindValue(uint32_t value) const;
  bool Contains(uint32_t value) const { return FindValue(value) >= 0; }

 private:
  struct TextEntry {
    uint64_t text;  // the column's 8 characters as they lie in memory
    int row;
  };
  struct ValueEntry {
    uint32_t value;
    int row;
  };
  int count_;
  std::vector<TextEntry> byText_;    // by text, then by row
  std::vector<ValueEntry> byValue_;  // by value, then by row
};

// What a DAT list tells of a row beyond its text.
struct RowFacts {
  std::optional<uint64_t> size;  // an image must have this length to be of the row
  std::string sha1;              // of the big-endian image, lowercase hex; empty when unknown
  // Both CRC columns are known. Otherwise the row's two columns hold the one CRC it has.
  bool bothOrders = true;
  // The game and rom the row was first made from, as its list had them, so that a list of what
  // is missing can name them as that list did.
  std::string sourceGame;
  DatRom sourceRom;
};

class Catalogue {
 public:
  // The table built into the program, made on first use.
  static const Catalogue& BuiltIn();

  // Rows in the row grammar ("bbbbbbbb ssssssss name"), each with its facts, and the header of
  // the list they came from first (no games).
  Catalogue(std::vector<std::string> rows, std::vector<RowFacts> facts, DatList source = {});
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  // Rows are indexed 0 .. RowCount() - 1.
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The whole row as stored.
  const char* Row(int row) const { return rows_[row]; }
  // The name of a row: its text after the two CRC columns, label and number parts included.
  std::string_view RowName(int row) const { return std::string_view(rows_[row] + kRowNameOffset); }
  // The name without its label and number parts: what reports and renaming use.
  std::string DisplayName(int row) const { return StripLabelParts(RowName(row)); }

  // As CrcIndex::FindRow, over this catalogue's rows.
  int FindRowByCrc(const char* text, int start) const { return index_.FindRow(text, start); }
  // Whether value is one of the catalogue's checksums, in either column.
  bool IsKnownCrc(uint32_t value) const { return index_.Contains(value); }

  // The row an image with this CRC-32 (in the order it was taken) and this length is of: a row
  // holding the checksum whose size, where it has one, is the length; -1 when none is.
  int FindImageRow(uint32_t crc, uint64_t length) const;

  // Whether the rows came from DAT lists; the built-in table has no facts.
  bool FromLists() const { return !facts_.empty(); }
  const RowFacts* Facts(int row) const { return facts_.empty() ? nullptr : &facts_[row]; }
  // Whether some row knows only one of its two CRCs: an image whose own checksum finds no row
  // may then be of a row in its other order.
  bool HasSingleOrderRows() const { return singleOrderRows_; }
  // The name, description and version of the first list the rows came from.
  const DatList& source() const { return source_; }

 private:
  Catalogue(const char* const* rows, int count);

  std::vector<std::string> owned_;  // the rows' text, for rows made at run time
  std::vector<const char*> rows_;
  std::vector<RowFacts> facts_;
  bool singleOrderRows_ = false;
  DatList source_;
  CrcIndex index_;
};

}  // namespace vorn
