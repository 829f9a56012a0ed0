// Game names of a DAT list rewritten in the catalogue's own conventions, so that a row made from
// a list reads like the built-in rows ("007 - The World Is Not Enough (Europe) (En,Fr,De)" is
// "007 - The World Is Not Enough (E) (M3) [!]").
//
// The title is the text before the first tag, its outer spaces trimmed; articles stay where the
// list put them ("Legend of Zelda, The - ..."). The parenthesised tags follow in their order, one
// space before each:
//   - a region, or regions joined by commas, becomes its country codes run together: USA (U),
//     Europe (E), Japan (J), World (W), Germany (G), France (F), Spain (S), Italy (I),
//     Australia (A), Brazil (B), China (C), Korea (K), Asia (As), Unknown (Unk), so
//     "Japan, USA" is (JU) and "Europe, Australia" (EA). The two-letter country codes of
//     date-and-publisher names (US, JP, EU, DE, ...) count as the same regions;
//   - a language list ("En,Fr,De") of n >= 2 languages becomes (Mn); a single language is dropped;
//   - "Rev N" becomes (V1.N);
//   - every other tag is kept as written (Beta 2, Proto, 1998-12-15, Aftermarket, Unl, Kiosk).
// Names laid out as "Title (year)(publisher)(country)[flags]", the tags run together, lose the
// year and the publisher.
// The square-bracket flags come last, run together after one space, in their order: a bad dump
// ([b], [bN]) becomes [b1], a hack ([h], [hN], [Hack by ...]) [h1], a translation ([tr en],
// [T-En by ...], [T+...]) [T+Eng], and an alternate keeps its [aN] ([a] is [a1]); other flags
// are kept as written. A name with no flag at all is a known good dump and ends in " [!]".
//
// Names come from files of any origin, so the result is made safe to be a row's name whatever the
// bytes: control bytes count as spaces, '<', '>', '{' and '}' (which open a row's label and number
// parts) are dropped, brackets inside a tag and closing brackets outside one are dropped, a tag
// left open at the end of the name is closed there, an empty tag is dropped, and text between
// tags is dropped. A name whose title is empty converts to "". Time and size are linear in the
// name's length.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// The catalogue name for a DAT game name, by the rules above; "" when the name has no title.
std::string CatalogueNameFromDat(std::string_view gameName);

}  // namespace vorn
