// The value parsers the DAT readers share.
#include "ident/dat_values.h"

namespace vorn {
namespace {

// The value of one hex digit in either case, or -1 for any other byte, which every caller takes as
// a refusal.
int DatHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseDatHex(std::string_view text, size_t digits, std::string* lower) {
  if (text.size() != digits) return false;
  // *lower is resized before the digits are checked, so a refused text can leave it partly
  // overwritten.
  lower->resize(digits);
  for (size_t i = 0; i < digits; ++i) {
    const int value = DatHexValue(text[i]);
    if (value < 0) return false;
    (*lower)[i] = "0123456789abcdef"[value];
  }
  return true;
}

bool ParseDatCrc(std::string_view text, uint32_t* crc) {
  if (text.size() != 8) return false;
  uint32_t value = 0;
  for (char c : text) {
    const int digit = DatHexValue(c);
    if (digit < 0) return false;
    // Each digit shifts in four bits, most significant first: "1A2B3C4D" gives 0x1A2B3C4D, and
    // eight digits fill exactly 32 bits.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *crc = value;
  return true;
}

bool ParseDatSize(std::string_view text, uint64_t* size) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Refuses before value * 10 + digit would pass UINT64_MAX: for "18446744073709551616",
    // 1844674407370955161 exceeds (UINT64_MAX - 6) / 10, while "...615" passes.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *size = value;
  return true;
}

}  // namespace vorn
