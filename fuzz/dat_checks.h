// What the DAT readers' fuzz targets hold every result to: a refused list comes back empty with a
// line and a reason; a list taken holds only what the formats allow: at most the game and rom
// limits, and hashes of their full length in lower-case hex.
#pragma once

#include <cstdlib>
#include <string>

#include "core/dat_list.h"

namespace vorn::fuzz {

inline void CheckDatHash(const std::string& hash, size_t digits) {
  if (hash.empty()) return;
  if (hash.size() != digits) std::abort();
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
}

// Aborts when the result of a reader breaks those rules; read is what the reader returned.
inline void CheckDatResult(bool read, const DatList& list, const DatError& error) {
  if (!read) {
    if (!list.games.empty() || !list.name.empty() || error.line == 0 || error.what.empty()) {
      std::abort();
    }
    return;
  }
  if (list.games.size() > kDatMaxGames) std::abort();
  for (const DatGame& game : list.games) {
    if (game.roms.size() > kDatMaxRomsPerGame) std::abort();
    for (const DatRom& rom : game.roms) {
      CheckDatHash(rom.md5, 32);
      CheckDatHash(rom.sha1, 40);
      CheckDatHash(rom.sha256, 64);
    }
  }
}

}  // namespace vorn::fuzz
