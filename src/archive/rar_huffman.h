// Canonical Huffman decode tables of the RAR 2.0 decoder, built from lists of code lengths.
#pragma once

#include <cstdint>

#include "archive/rar_bit_input.h"

namespace vorn {

// The largest alphabet: the main table's 298 symbols.
inline constexpr uint32_t kRarMaxSymbols = 298;
// Prefix bits looked up directly; longer codes take the limit search.
inline constexpr uint32_t kRarFastBits = 10;

// One canonical Huffman decode table.
//
// Codes are compared left-justified in 16 bits. limits[l] is one past the largest code of length
// l or less (limits[0] = 0, capped at 0xFFFF, never decreasing with l); firstIndex[l] is where
// the symbols of length l start in symbols[], which holds the symbols ordered by code length and
// then by value. A code of length l at value v (16 bits, lowest bit cleared) is the symbol at
// firstIndex[l] + ((v - limits[l - 1]) >> (16 - l)); an index at or beyond symbolCount gives
// symbols[0], so a damaged table can never index past its alphabet.
//
// fast[] answers the same question for the top kRarFastBits bits of v: an entry holds
// (length << 12) | symbol when every v with that prefix decodes to one symbol of a length no
// longer than the prefix, and 0 otherwise (then the limit search runs). The entries are computed
// from the same limits, so both ways always give the same symbol and length.
struct RarHuffmanTable {
  uint32_t symbolCount = 0;
  uint32_t limits[16] = {};
  uint32_t firstIndex[16] = {};
  uint16_t symbols[kRarMaxSymbols] = {};
  uint16_t fast[1u << kRarFastBits] = {};
};

// Builds table from count code lengths (each 0-15, 0 = absent); count <= kRarMaxSymbols.
void BuildRarHuffmanTable(const uint8_t* lengths, uint32_t count, RarHuffmanTable* table);

// The code length of v by the limits: the smallest l in 1..14 with v < limits[l], else 15.
// Limits never decrease, so a fixed tree of at most four comparisons finds it.
inline uint32_t RarCodeLength(const RarHuffmanTable& table, uint32_t v) {
  const uint32_t* limits = table.limits;
  if (v < limits[8]) {
    if (v < limits[4]) {
      if (v < limits[2]) return v < limits[1] ? 1 : 2;
      return v < limits[3] ? 3 : 4;
    }
    if (v < limits[6]) return v < limits[5] ? 5 : 6;
    return v < limits[7] ? 7 : 8;
  }
  if (v < limits[12]) {
    if (v < limits[10]) return v < limits[9] ? 9 : 10;
    return v < limits[11] ? 11 : 12;
  }
  if (v < limits[14]) return v < limits[13] ? 13 : 14;
  return 15;
}

// The position in symbols[] of a code of length l at v, with the out-of-range rule applied.
inline uint32_t RarSymbolIndex(const RarHuffmanTable& table, uint32_t v, uint32_t length) {
  const uint32_t index =
      table.firstIndex[length] + ((v - table.limits[length - 1]) >> (16 - length));
  return index < table.symbolCount ? index : 0;
}

// Decodes one symbol from the input and moves past its code.
inline uint32_t DecodeRarSymbol(const RarHuffmanTable& table, RarBitInput& input) {
  const uint32_t v = input.Peek16() & 0xFFFE;
  const uint32_t entry = table.fast[v >> (16 - kRarFastBits)];
  if (entry != 0) {
    input.Skip(entry >> 12);
    return entry & 0xFFF;
  }
  const uint32_t length = RarCodeLength(table, v);
  input.Skip(length);
  return table.symbols[RarSymbolIndex(table, v, length)];
}

}  // namespace vorn
