// Rows from DAT lists. A list gives per game its roms, each with a size and a CRC-32; which byte
// order the CRC was taken in is told per rom (the list's name, else the rom's extension). The
// two orders of one game, whether they come from one list or from two editions of it, are joined
// by the game's name and the rom's size into one row, whose first column is the big-endian CRC
// and second the byte-swapped one, as the built-in rows have them. A row that knows only one
// order holds that CRC in both columns, so that every lookup and the database (which stores a
// row's first column) work as they do for built-in rows.
#include "ident/dat_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "core/names.h"
#include "ident/dat_names.h"

namespace vorn {
namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t at = 0; at + word.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < word.size() &&
           std::tolower(static_cast<unsigned char>(text[at + i])) ==
               std::tolower(static_cast<unsigned char>(word[i]))) {
      ++i;
    }
    if (i == word.size()) return true;
  }
  return false;
}

// The printable characters no file name may hold on Windows.
constexpr auto kNotInFileNames = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\\/:*?\"<>|")) table[c] = true;
  return table;
}();

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

bool IsNintendo64List(const DatList& list) {
  // "Nintendo - Nintendo 64 (BigEndian)", "Nintendo N64 - Games"; the 64DD's disk lists are no
  // cartridge lists.
  const std::string_view name = list.name;
  if (ContainsIgnoringCase(name, "64DD") || ContainsIgnoringCase(name, "64 DD")) return false;
  return ContainsIgnoringCase(name, "Nintendo 64") || ContainsIgnoringCase(name, "N64");
}

namespace {

// The order a list's name gives every rom of it, or kEither where it gives none.
DatOrder OrderOfList(std::string_view listName) {
  if (ContainsIgnoringCase(listName, "BigEndian")) return DatOrder::kBigEndian;
  if (ContainsIgnoringCase(listName, "ByteSwapped")) return DatOrder::kByteSwapped;
  return DatOrder::kEither;
}

DatOrder OrderOfRom(DatOrder listOrder, std::string_view romName) {
  if (listOrder != DatOrder::kEither) return listOrder;
  if (EndsWithIgnoringCase(romName, ".z64")) return DatOrder::kBigEndian;
  if (EndsWithIgnoringCase(romName, ".v64")) return DatOrder::kByteSwapped;
  return DatOrder::kEither;
}

// Eight lower-case hex digits, as the catalogue's CRC columns hold them.
void AppendCrcColumn(uint32_t crc, std::string* text) {
  for (int shift = 28; shift >= 0; shift -= 4) text->push_back("0123456789abcdef"[crc >> shift & 15]);
}

}  // namespace

DatOrder OrderOfRom(std::string_view listName, std::string_view romName) {
  return OrderOfRom(OrderOfList(listName), romName);
}

std::string SafeRowName(std::string_view name) {
  std::string safe;
  safe.reserve(name.size());
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || kNotInFileNames[byte]) {
      safe.push_back('_');
    } else if (c == '{') {
      safe.push_back('(');
    } else if (c == '}') {
      safe.push_back(')');
    } else {
      safe.push_back(c);
    }
  }
  while (!safe.empty() && (safe.back() == ' ' || safe.back() == '.')) safe.pop_back();
  if (safe.empty()) safe = "_";
  return safe;
}

DatListTally DatCatalogueBuilder::Add(const DatList& list) {
  DatListTally tally;
  tally.games = static_cast<int>(list.games.size());
  if (rows_.empty() && source_.name.empty()) {
    source_.name = list.name;
    source_.description = list.description;
    source_.version = list.version;
  }
  const DatOrder listOrder = OrderOfList(list.name);
  size_t roms = 0;
  for (const DatGame& game : list.games) roms += game.roms.size();
  rows_.reserve(rows_.size() + roms);
  taken_.reserve(taken_.size() + roms);
  open_.reserve(open_.size() + roms);
  for (const DatGame& game : list.games) {
    for (const DatRom& rom : game.roms) {
      if (!rom.crc) {
        ++tally.withoutCrc;
        continue;
      }
      if (!taken_.insert(*rom.crc).second) {
        ++tally.repeatedCrc;
        continue;
      }
      const DatOrder order = OrderOfRom(listOrder, rom.name);
      // The rows of this game name and size that still miss the other column.
      std::string key = game.name;
      key += '\0';
      if (rom.size) key += std::to_string(*rom.size);
      std::vector<size_t>& candidates = open_[key];
      if (order != DatOrder::kEither) {
        auto fits = std::find_if(candidates.begin(), candidates.end(), [&](size_t i) {
          return order == DatOrder::kBigEndian ? !rows_[i].bigEndian : !rows_[i].byteSwapped;
        });
        if (fits != candidates.end()) {
          PendingRow& row = rows_[*fits];
          if (order == DatOrder::kBigEndian) {
            row.bigEndian = rom.crc;
            row.facts.sha1 = rom.sha1;
          } else {
            row.byteSwapped = rom.crc;
          }
          candidates.erase(fits);
          ++tally.joined;
          continue;
        }
      }
      PendingRow row;
      row.name = SafeRowName(keepListNames_ ? std::string(game.name) : CatalogueNameFromDat(game.name));
      if (order == DatOrder::kBigEndian) {
        row.bigEndian = rom.crc;
        row.facts.sha1 = rom.sha1;
      } else if (order == DatOrder::kByteSwapped) {
        row.byteSwapped = rom.crc;
      } else {
        row.either = rom.crc;
      }
      row.facts.size = rom.size;
      row.facts.sourceGame = game.name;
      row.facts.sourceRom = rom;
      if (order != DatOrder::kEither) candidates.push_back(rows_.size());
      rows_.push_back(std::move(row));
      ++tally.rows;
    }
  }
  return tally;
}

std::unique_ptr<Catalogue> DatCatalogueBuilder::Finish() {
  if (rows_.empty()) return nullptr;
  std::vector<size_t> order(rows_.size());
  std::vector<std::string> keys(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    order[i] = i;
    keys[i] = Lower(rows_[i].name);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });

  std::vector<std::string> texts;
  std::vector<RowFacts> facts;
  texts.reserve(rows_.size());
  facts.reserve(rows_.size());
  for (size_t i : order) {
    PendingRow& row = rows_[i];
    const uint32_t first = row.bigEndian ? *row.bigEndian : row.byteSwapped ? *row.byteSwapped : *row.either;
    const uint32_t second = row.byteSwapped ? *row.byteSwapped : first;
    std::string text;
    text.reserve(kRowNameOffset + row.name.size());
    AppendCrcColumn(first, &text);
    text.push_back(' ');
    AppendCrcColumn(second, &text);
    text.push_back(' ');
    text += row.name;
    texts.push_back(std::move(text));
    row.facts.bothOrders = row.bigEndian && row.byteSwapped;
    facts.push_back(std::move(row.facts));
  }
  rows_.clear();
  return std::make_unique<Catalogue>(std::move(texts), std::move(facts), std::move(source_));
}

}  // namespace vorn
