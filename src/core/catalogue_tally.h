// The run-time tally of the catalogue: per row, the copies known and its two checksums.
#pragma once

#include <cstdint>
#include <vector>

namespace vorn {

struct TallyEntry {
  int8_t haveCount = 0;     // copies known: earlier runs (at most 1) plus this session
  int8_t sessionCount = 0;  // copies handled in this session
  uint32_t crcBigEndian = 0;
  uint32_t crcByteSwapped = 0;
};
using CatalogueTally = std::vector<TallyEntry>;

}  // namespace vorn
