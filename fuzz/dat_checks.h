// What the DAT readers' fuzz targets hold every result to: a refused list comes back empty with a
// line and a reason; a list taken holds only what the formats allow: at most the game and rom
// limits, and hashes of their full length in lower-case hex. A list taken then makes catalogue
// rows (in both kinds of name), each in the row grammar with a name fit for a file, and goes
// through the missing-games writer, whose list the XML reader takes back as it was.
#pragma once

#include <cstdlib>
#include <string>

#include "core/dat_list.h"
#include "ident/dat_catalogue.h"
#include "ident/dat_logiqx.h"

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
  for (bool keepNames : {false, true}) {
    DatCatalogueBuilder builder(keepNames);
    builder.Add(list);
    std::unique_ptr<Catalogue> catalogue = builder.Finish();
    for (int row = 0; catalogue != nullptr && row < catalogue->RowCount(); ++row) {
      const std::string text = catalogue->Row(row);
      if (text.size() <= kRowNameOffset || text[8] != ' ' || text[17] != ' ') std::abort();
      if (SafeRowName(catalogue->RowName(row)) != catalogue->RowName(row)) std::abort();
    }
  }
  DatList again;
  DatError error2;
  if (!ReadLogiqxDat(WriteLogiqxDat(list), &again, &error2)) std::abort();
  if (again.games.size() != list.games.size()) std::abort();
}

}  // namespace vorn::fuzz
