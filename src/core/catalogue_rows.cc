// The catalogue's rows: the built-in table or rows made from DAT lists, and the lookups by
// checksum over either.
#include "core/catalogue_rows.h"

#include <algorithm>
#include <cstring>

#include "core/catalogue_data.h"

namespace vorn {

// Reads exactly 8 characters, so text must hold at least that many. Upper and lower case digits
// both count, and "0000001f" gives 0x1F.
uint32_t ParseCrcColumn(const char* text) {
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

namespace {

// The pointers point into the strings' own buffers, so they stay valid only while rows is neither
// changed nor destroyed.
std::vector<const char*> PointersTo(const std::vector<std::string>& rows) {
  std::vector<const char*> pointers;
  pointers.reserve(rows.size());
  for (const std::string& row : rows) pointers.push_back(row.c_str());
  return pointers;
}

}  // namespace

// A run may open with one kind of bracket and close with the other. "Pac <EU>{002}" gives "Pac ",
// and "A<b" gives "A".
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

// Each row adds two entries, even when its two columns are equal. Ties are sorted by row, so a
// lower_bound lands on the earliest row with a given checksum.
CrcIndex::CrcIndex(const char* const* rows, int count) : count_(count) {
  byText_.reserve(2 * static_cast<size_t>(count));
  byValue_.reserve(2 * static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    for (const char* column : {rows[row], rows[row] + 9}) {
      TextEntry entry{0, row};
      std::memcpy(&entry.text, column, 8);
      byText_.push_back(entry);
      byValue_.push_back({ParseCrcColumn(column), row});
    }
  }
  std::sort(byText_.begin(), byText_.end(), [](const TextEntry& a, const TextEntry& b) {
    return a.text != b.text ? a.text < b.text : a.row < b.row;
  });
  std::sort(byValue_.begin(), byValue_.end(), [](const ValueEntry& a, const ValueEntry& b) {
    return a.value != b.value ? a.value < b.value : a.row < b.row;
  });
}

int CrcIndex::FindRow(const char* text, int start) const {
  if (text == nullptr || start < 0 || start >= count_) return -1;
  // Only the first 8 characters take part; a shorter text cannot match.
  if (strnlen(text, 8) < 8) return -1;
  // Setting row to start makes the lower_bound skip entries of the same text from earlier rows.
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

// Only value is compared. Because equal values are sorted by row, the first match is the lowest
// row.
int CrcIndex::FindValue(uint32_t value) const {
  auto it = std::lower_bound(byValue_.begin(), byValue_.end(), value,
                             [](const ValueEntry& a, uint32_t v) { return a.value < v; });
  return it != byValue_.end() && it->value == value ? it->row : -1;
}

// A function-local static, built once on the first call and shared by every later caller.
const Catalogue& Catalogue::BuiltIn() {
  static const Catalogue table(kCatalogueRows, kCatalogueRowCount);
  return table;
}

Catalogue::Catalogue(const char* const* rows, int count)
    : rows_(rows, rows + count), index_(rows, count) {}

// The members are initialised in declaration order. owned_ is filled before rows_ takes pointers
// into it, and index_ comes last so it can read rows_.
Catalogue::Catalogue(std::vector<std::string> rows, std::vector<RowFacts> facts, DatList source)
    : owned_(std::move(rows)),
      rows_(PointersTo(owned_)),
      facts_(std::move(facts)),
      source_(std::move(source)),
      index_(rows_.data(), static_cast<int>(rows_.size())) {
  // Pads missing facts with defaults, where size is absent and both orders are known, so
  // Facts(row) stays in range for every row.
  facts_.resize(rows_.size());
  singleOrderRows_ = std::any_of(facts_.begin(), facts_.end(),
                                 [](const RowFacts& f) { return !f.bothOrders; });
}

int Catalogue::FindImageRow(uint32_t crc, uint64_t length) const {
  const int row = index_.FindValue(crc);
  if (row < 0) return -1;
  // The built-in table has no facts, so there only the checksum decides.
  if (const RowFacts* facts = Facts(row); facts != nullptr && facts->size && *facts->size != length)
    return -1;
  return row;
}

}  // namespace vorn
