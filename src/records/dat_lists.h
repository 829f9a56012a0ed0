// The DAT lists a user keeps in the folder `dats` beside the program: each *.dat and *.xml file,
// and each such file inside a .zip there, read as Logiqx XML or clrmamepro text. The Nintendo 64
// lists among them replace the built-in catalogue for the run.
#pragma once

#include <string>
#include <string_view>

#include "core/dat_list.h"

namespace vorn {

struct RunContext;

inline constexpr char kDatFolderName[] = "dats";
// A list file (or a list inside a .zip) longer than this is refused unread.
inline constexpr uint64_t kDatMaxFileBytes = 256ull << 20;

// Reads a list from its text, Logiqx XML when its first character after white space is '<',
// clrmamepro text otherwise. On a failure *list is left empty and *error says where and why.
bool ReadDatText(std::string_view text, DatList* list, DatError* error);

// Reads every list in the program folder's `dats`, in the order of their names. Each list taken
// gets one line on standard output, each file passed over or refused one line; when some list
// gave rows, they become ctx.catalogue. Nothing happens without a program folder or the folder.
void LoadDatLists(RunContext& ctx);

}  // namespace vorn
