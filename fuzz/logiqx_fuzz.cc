// Fuzz target for the Logiqx XML DAT reader: the input is the text of a list. A refused list must
// come back empty with a line and a reason; a list taken must hold only what the format allows:
// at most the game and rom limits, and hashes of their full length in lower-case hex.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ident/dat_logiqx.h"

namespace {

void CheckHash(const std::string& hash, size_t digits) {
  if (hash.empty()) return;
  if (hash.size() != digits) std::abort();
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::DatList list;
  vorn::DatError error;
  if (!vorn::ReadLogiqxDat(text, &list, &error)) {
    if (!list.games.empty() || !list.name.empty() || error.line == 0 || error.what.empty()) {
      std::abort();
    }
    return 0;
  }
  if (list.games.size() > vorn::kDatMaxGames) std::abort();
  for (const vorn::DatGame& game : list.games) {
    if (game.roms.size() > vorn::kDatMaxRomsPerGame) std::abort();
    for (const vorn::DatRom& rom : game.roms) {
      CheckHash(rom.md5, 32);
      CheckHash(rom.sha1, 40);
      CheckHash(rom.sha256, 64);
    }
  }
  return 0;
}
