// The built-in catalogue rows, generated at build time from data/catalogue_rows.txt.
// Row grammar: "bbbbbbbb ssssssss Name (tags) [flags]<label>{nnn}", where b is the CRC-32 of
// the big-endian image and s that of the byte-swapped image, both 8 lowercase hex digits.
#pragma once

namespace vorn {

extern const int kCatalogueRowCount;
extern const char* const kCatalogueRows[];

}  // namespace vorn
