// The built-in catalogue: row access, lookup by checksum text, display names, the tally and
// the statistics line.
#include "ident/catalogue.h"

#include <algorithm>
#include <cstring>

#include "core/run_context.h"
#include "ident/catalogue_data.h"

namespace vorn {
namespace {

uint32_t ParseHex8(const char* text) {
  uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    char c = text[i];
    uint32_t digit = (c >= '0' && c <= '9')   ? static_cast<uint32_t>(c - '0')
                     : (c >= 'a' && c <= 'f') ? static_cast<uint32_t>(c - 'a' + 10)
                     : (c >= 'A' && c <= 'F') ? static_cast<uint32_t>(c - 'A' + 10)
                                              : 0;
    value = value << 4 | digit;
  }
  return value;
}

bool Contains(std::string_view name, const char* text) {
  return name.find(text) != std::string_view::npos;
}

}  // namespace

int CatalogueRowCount() { return kCatalogueRowCount; }

const char* CatalogueRow(int row) { return kCatalogueRows[row]; }

std::string_view RowName(int row) { return std::string_view(kCatalogueRows[row] + kRowNameOffset); }

std::string StripLabelParts(std::string_view name) {
  std::string result;
  result.reserve(name.size());
  bool removing = false;
  for (char c : name) {
    if (removing) {
      if (c == '>' || c == '}') removing = false;
    } else if (c == '<' || c == '{') {
      removing = true;
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string displayName(int row) { return StripLabelParts(RowName(row)); }

int FindRowByCrc(const char* text, int start) {
  return CatalogueCrcIndex().FindRow(text, start);
}

CrcIndex::CrcIndex(const char* const* rows, int count) : count_(count) {
  byText_.reserve(2 * static_cast<size_t>(count));
  values_.reserve(2 * static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    for (const char* column : {rows[row], rows[row] + 9}) {
      TextEntry entry{0, row};
      std::memcpy(&entry.text, column, 8);
      byText_.push_back(entry);
      values_.push_back(ParseHex8(column));
    }
  }
  std::sort(byText_.begin(), byText_.end(), [](const TextEntry& a, const TextEntry& b) {
    return a.text != b.text ? a.text < b.text : a.row < b.row;
  });
  std::sort(values_.begin(), values_.end());
}

int CrcIndex::FindRow(const char* text, int start) const {
  if (text == nullptr || start < 0 || start >= count_) return -1;
  // Only the first 8 characters take part; a shorter text cannot match.
  if (strnlen(text, 8) < 8) return -1;
  TextEntry wanted{0, start};
  std::memcpy(&wanted.text, text, 8);
  // The first entry of this text at or after start is the first row a scan from start meets.
  auto it = std::lower_bound(byText_.begin(), byText_.end(), wanted,
                             [](const TextEntry& a, const TextEntry& b) {
                               return a.text != b.text ? a.text < b.text : a.row < b.row;
                             });
  if (it == byText_.end() || it->text != wanted.text) return -1;
  return it->row;
}

bool CrcIndex::Contains(uint32_t value) const {
  return std::binary_search(values_.begin(), values_.end(), value);
}

const CrcIndex& CatalogueCrcIndex() {
  static const CrcIndex index(kCatalogueRows, kCatalogueRowCount);
  return index;
}

void BuildCatalogueTally(CatalogueTally* tally) {
  CatalogueCrcIndex();  // built here, at start-up, rather than at the first image
  tally->assign(kCatalogueRowCount, TallyEntry{});
  for (int row = 0; row < kCatalogueRowCount; ++row) {
    (*tally)[row].crcBigEndian = ParseHex8(kCatalogueRows[row]);
    (*tally)[row].crcByteSwapped = ParseHex8(kCatalogueRows[row] + 9);
  }
}

bool IsKnownCrc(uint32_t value) { return CatalogueCrcIndex().Contains(value); }

void CountCopy(int8_t* counter) {
  if (*counter < INT8_MAX) ++*counter;
}

CatalogueStats CountCatalogueStats() {
  CatalogueStats stats;
  stats.entries = kCatalogueRowCount;
  for (int row = 0; row < kCatalogueRowCount; ++row) {
    std::string_view name = RowName(row);
    if (Contains(name, "[h") || Contains(name, "[t") || Contains(name, "Hack)")) ++stats.hacks;
    if (Contains(name, "[!]")) ++stats.redumps;
    if (Contains(name, "[b") || Contains(name, "[o")) ++stats.bad;
    if (Contains(name, "ZZZ_")) ++stats.unclassed;
  }
  return stats;
}

void PrintCatalogueStats(RunContext& ctx) {
  if (ctx.options.messMode != 0) return;
  CatalogueStats stats = CountCatalogueStats();
  char suffix[32] = "";
  if (stats.unclassed != 0)
    std::snprintf(suffix, sizeof suffix, " (%d unclassed)", stats.unclassed);
  std::fprintf(ctx.out, "\nStats: %d entries%s, %d redumps, %d hacks/trainers, %d bad/overdumps\n",
               stats.entries, suffix, stats.redumps, stats.hacks, stats.bad);
}

}  // namespace vorn
