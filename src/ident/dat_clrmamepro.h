// The reader of clrmamepro text DAT files (the format is described in dat_clrmamepro.cc).
#pragma once

#include <cstddef>
#include <string_view>

#include "core/dat_list.h"

namespace vorn {

// What the reader takes from a list at most, besides the limits of every DAT reader (dat_list.h);
// a list past any of them is refused.
inline constexpr size_t kDatMaxDepth = 16;    // parentheses open at once
inline constexpr size_t kDatMaxToken = 4096;  // bytes of a word or a string's text

// Reads a whole clrmamepro DAT from text. On success fills *list and returns true. On failure
// returns false with *list empty (never part of a list) and *error naming the line and the
// reason. Time is linear in the text's length; no input can drive recursion.
bool ReadClrmameproDat(std::string_view text, DatList* list, DatError* error);

}  // namespace vorn
