// The reader and the writer of Logiqx XML DAT files, the form No-Intro publishes (described in
// dat_logiqx.cc).
#pragma once

#include <string>
#include <string_view>

#include "core/dat_list.h"

namespace vorn {

// Reads a whole Logiqx XML DAT from text (UTF-8). On success fills *list and returns true. On
// failure returns false with *list empty (never part of a list) and *error naming the line and
// the reason. Nothing outside the text is read: no DTD or external entity is fetched.
bool ReadLogiqxDat(std::string_view text, DatList* list, DatError* error);

// The whole of list as a Logiqx XML DAT (UTF-8, LF line ends), as a fixdat of missing games is
// written: the declaration, the usual DOCTYPE line (text only), a header with the list's name,
// description and version, and per game its name, its name again as description, and its roms.
// A rom's size, crc (8 lower-case hex digits), md5, sha1 and sha256 are left out where absent;
// hashes are written as held (lower-case hex, as DatList keeps them).
//
// Every text is written so that ReadLogiqxDat, and any strict XML 1.0 parser, reads it back
// byte for byte, save what XML 1.0 cannot carry, which becomes '?': each control character other
// than tab, line feed and carriage return (NUL included), U+FFFE and U+FFFF, and each byte that
// is not part of well-formed UTF-8 (a stray continuation byte, a cut sequence, an overlong form,
// a surrogate, a code point past U+10FFFF). Tab, line feed and carriage return are written as
// character references, so that neither line end nor attribute normalisation changes them.
std::string WriteLogiqxDat(const DatList& list);

}  // namespace vorn
