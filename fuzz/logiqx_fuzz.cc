// Fuzz target for the Logiqx XML DAT reader: the input is the text of a list. A refused list must
// come back empty with a line and a reason; a list taken must hold only what the format allows
// (dat_checks.h).
#include <cstdint>
#include <string_view>

#include "dat_checks.h"
#include "ident/dat_logiqx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vorn::DatList list;
  vorn::DatError error;
  vorn::fuzz::CheckDatResult(vorn::ReadLogiqxDat(text, &list, &error), list, error);
  return 0;
}
