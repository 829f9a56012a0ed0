// Building the canonical Huffman decode tables of the RAR 2.0 decoder.
#include "archive/rar_huffman.h"

#include <cstring>

namespace vorn {

// The canonical table builder.
//
// count[l] is the number of symbols of length l. Walking l upwards, n doubles and gains
// count[l]: n << (15 - l) is then one past the last left-justified 16-bit code of length l or
// less. The value can pass 0xFFFF only when the lengths ask for more codes than 16 bits hold (a
// damaged table); it is capped there, which keeps the limits non-decreasing and every v (at most
// 0xFFFE) below the first capped limit. firstIndex[l] counts the symbols of all shorter lengths,
// and the symbols are placed in order of value within each length. Places that no symbol takes
// (fewer non-zero lengths than symbols) stay 0.
//
// The direct lookup walks the 2^kRarFastBits prefixes in order. The code length found by the
// limits never decreases as v grows, so two cursors give the lengths of the smallest and the
// largest v of each prefix; where they agree on a length no longer than the prefix, the index
// formula is affine in v and its values at both ends decide whether the whole prefix maps to one
// symbol.
void BuildRarHuffmanTable(const uint8_t* lengths, uint32_t count, RarHuffmanTable* table) {
  if (count > kRarMaxSymbols) count = kRarMaxSymbols;
  uint32_t lengthCount[16] = {};
  for (uint32_t i = 0; i < count; ++i)
    ++lengthCount[lengths[i] & 15];
  lengthCount[0] = 0;

  table->symbolCount = count;
  table->limits[0] = 0;
  table->firstIndex[0] = 0;
  uint32_t n = 0;
  for (uint32_t l = 1; l < 16; ++l) {
    n = 2 * (n + lengthCount[l]);
    const uint32_t limit = n << (15 - l);
    table->limits[l] = limit > 0xFFFF ? 0xFFFF : limit;
    table->firstIndex[l] = table->firstIndex[l - 1] + lengthCount[l - 1];
  }

  std::memset(table->symbols, 0, sizeof table->symbols);
  uint32_t next[16];
  std::memcpy(next, table->firstIndex, sizeof next);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t l = lengths[i] & 15;
    if (l != 0) table->symbols[next[l]++] = static_cast<uint16_t>(i);
  }

  constexpr uint32_t kShift = 16 - kRarFastBits;
  constexpr uint32_t kLowBits = ((1u << kShift) - 1) & 0xFFFE;
  uint32_t lowLength = 1;
  uint32_t highLength = 1;
  for (uint32_t prefix = 0; prefix < (1u << kRarFastBits); ++prefix) {
    const uint32_t low = prefix << kShift;
    const uint32_t high = low | kLowBits;
    while (lowLength < 15 && low >= table->limits[lowLength])
      ++lowLength;
    while (highLength < 15 && high >= table->limits[highLength])
      ++highLength;
    uint16_t entry = 0;
    if (lowLength == highLength && lowLength <= kRarFastBits) {
      const uint32_t shift = 16 - lowLength;
      const uint32_t base = table->limits[lowLength - 1];
      if (((low - base) >> shift) == ((high - base) >> shift)) {
        const uint32_t symbol = table->symbols[RarSymbolIndex(*table, low, lowLength)];
        entry = static_cast<uint16_t>((lowLength << 12) | symbol);
      }
    }
    table->fast[prefix] = entry;
  }
}

}  // namespace vorn
