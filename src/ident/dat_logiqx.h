// The reader of Logiqx XML DAT files, the form No-Intro publishes (described in dat_logiqx.cc).
#pragma once

#include <string_view>

#include "ident/dat_list.h"

namespace vorn {

// Reads a whole Logiqx XML DAT from text (UTF-8). On success fills *list and returns true. On
// failure returns false with *list empty (never part of a list) and *error naming the line and
// the reason. Nothing outside the text is read: no DTD or external entity is fetched.
bool ReadLogiqxDat(std::string_view text, DatList* list, DatError* error);

}  // namespace vorn
