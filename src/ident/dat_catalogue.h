// Catalogue rows made from DAT lists: which order each rom's CRC belongs to, the join of the two
// orders of one game into one row, and the names rows get.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/catalogue_rows.h"
#include "core/dat_list.h"

namespace vorn {

enum class DatOrder { kBigEndian, kByteSwapped, kEither };

// Whether a list is one of Nintendo 64 cartridges, told by its header's name.
bool IsNintendo64List(const DatList& list);

// The order a rom's CRC belongs to: the one the list's name says ("BigEndian", "ByteSwapped"),
// else the one its extension says (.z64 big-endian, .v64 byte-swapped), else either.
DatOrder OrderOfRom(std::string_view listName, std::string_view romName);

// A name from a list made fit to be a row name and a file name: bytes no file name may hold
// (control characters and \ / : * ? " < > |) become '_', the braces that open and close a
// row's number part become parentheses, trailing spaces and dots go, and an empty name or one
// of dots alone becomes "_".
std::string SafeRowName(std::string_view name);

// What one list gave.
struct DatListTally {
  int games = 0;
  int rows = 0;            // new rows
  int joined = 0;          // roms that filled the other order of a row
  int withoutCrc = 0;      // roms passed over: no CRC-32
  int repeatedCrc = 0;     // roms passed over: a CRC-32 a row already holds
};

// Gathers the rows of the lists taken, in the order they are added.
class DatCatalogueBuilder {
 public:
  // keepListNames: rows get the lists' own game names, made safe, instead of catalogue names.
  explicit DatCatalogueBuilder(bool keepListNames) : keepListNames_(keepListNames) {}

  DatListTally Add(const DatList& list);
  bool empty() const { return rows_.empty(); }
  // The catalogue of every row added, sorted by name (case ignored, rows of one name in the
  // order they came); null when no row was.
  std::unique_ptr<Catalogue> Finish();

 private:
  struct PendingRow {
    std::string name;
    std::optional<uint32_t> bigEndian, byteSwapped, either;
    RowFacts facts;
  };
  bool keepListNames_;
  std::vector<PendingRow> rows_;
  // Rows of one order still open for the other, by game name and size; and every CRC-32 a row
  // holds, so that no two rows share one and a lookup never depends on row order.
  std::unordered_map<std::string, std::vector<size_t>> open_;
  std::unordered_set<uint32_t> taken_;
  DatList source_;  // the first list's header
};

}  // namespace vorn
