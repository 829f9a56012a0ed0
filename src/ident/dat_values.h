// The values every DAT format writes the same way: sizes in decimal, CRCs and hashes in hex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// The fields of a game or a rom that a list may give once only, as bits: the readers note each
// one taken and refuse a second.
enum DatSeen : unsigned {
  kSeenName = 1,
  kSeenSize = 2,
  kSeenCrc = 4,
  kSeenMd5 = 8,
  kSeenSha1 = 16,
  kSeenSha256 = 32,
};

// Whether text is exactly `digits` hex digits, in either case; if so, *lower holds them in lower
// case.
bool ParseDatHex(std::string_view text, size_t digits, std::string* lower);

// Whether text is exactly 8 hex digits; if so, *crc holds their value.
bool ParseDatCrc(std::string_view text, uint32_t* crc);

// Whether text is decimal digits alone (no sign, no space) of at most 2^64 - 1; if so, *size
// holds their value.
bool ParseDatSize(std::string_view text, uint64_t* size);

}  // namespace vorn
