// Fuzz target for the clrmamepro DAT reader: the input is the text of a list. A refused list must
// come back empty with a line and a reason; a list taken must hold only what the format allows
// (dat_checks.h), and no name longer than a token may be.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dat_checks.h"
#include "ident/dat_clrmamepro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::DatList list;
  vorn::DatError error;
  const bool read = vorn::ReadClrmameproDat(text, &list, &error);
  vorn::fuzz::CheckDatResult(read, list, error);
  for (const vorn::DatGame& game : list.games) {
    for (const vorn::DatRom& rom : game.roms) {
      if (rom.name.size() > vorn::kDatMaxToken) std::abort();
    }
  }
  return 0;
}
