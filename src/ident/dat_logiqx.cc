// The Logiqx XML DAT reader and writer. The form read, as No-Intro writes it:
//
//   <?xml version="1.0"?>
//   <!DOCTYPE datafile PUBLIC "..." "http://www.logiqx.com/Dats/datafile.dtd">
//   <datafile>
//     <header>
//       <name>Nintendo - Nintendo 64 (BigEndian)</name>
//       <description>...</description>
//       <version>20240101-000000</version>
//       ...
//     </header>
//     <game name="Alpha Quest (USA)">
//       <description>...</description>
//       <rom name="Alpha Quest (USA).z64" size="8388608" crc="1a2b3c4d" md5="..." sha1="..."/>
//     </game>
//     <machine name="...">...</machine>      read as a game
//   </datafile>
//
//   The root element must be <datafile>. Of its children, <header> (at most one) gives the
//   list's name, description and version, the text of its children of those names; <game> and
//   <machine> give a game each, named by their name attribute, with a rom for each <rom> child.
//   A rom needs a name attribute; its size, crc, md5, sha1 and sha256 attributes may be absent.
//   Every other element and attribute is passed over, at any level.
//
//   Values: size is decimal digits alone (no sign, at most 2^64 - 1); crc is exactly 8 hex
//   digits; md5, sha1 and sha256 are 32, 40 and 64 hex digits; hex digits in either case, kept
//   in lower case. An attribute given twice in one element is an error (XML forbids it, and the
//   parser does not check).
//
// pugixml parses the whole text from memory into a tree, without recursion on the input's depth.
// It never reads a file or the network. The DOCTYPE line and any internal subset are passed over
// unparsed (parse_doctype is not asked for, so no declaration is kept): the only references
// expanded are the five predefined entities (&lt; &gt; &amp; &apos; &quot;) and numeric
// character references; any other entity reference stays in the text as written. So no document
// can grow in expansion or make the reader fetch anything.
//
// The writer lays a list out in the same form, with tabs for indentation, and needs no parser: the
// text is escaped by hand, byte by byte, as the header states. The lead byte of a UTF-8 sequence
// and the ranges of its next byte (Unicode's table of well-formed sequences) decide what passes.
#include "ident/dat_logiqx.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <utility>

#include "ident/dat_values.h"

namespace vorn {
namespace logiqx {  // its own namespace: the library is compiled in unity batches
namespace {

// The 1-based line of a byte offset into text. An offset at the text's end or past it (pugixml's
// for a document that ends too soon) is the last byte's line, so that a list ending in a line end
// is not blamed on the empty line after it; an unknown offset (-1) is the first line.
size_t LineAt(std::string_view text, ptrdiff_t offset) {
  if (offset <= 0 || text.empty()) return 1;
  const size_t end = std::min(static_cast<size_t>(offset), text.size() - 1);
  return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + end, '\n'));
}

bool Is(const pugi::xml_node& node, const char* name) {
  return std::strcmp(node.name(), name) == 0;
}

class Reader {
 public:
  Reader(std::string_view text, DatError* error) : text_(text), error_(error) {}

  bool Read(const pugi::xml_document& document, DatList* list);

 private:
  // Fails with the line where node starts.
  bool Fail(const pugi::xml_node& node, std::string what) {
    *error_ = {LineAt(text_, node.offset_debug()), std::move(what)};
    return false;
  }
  bool ReadHeader(const pugi::xml_node& header, DatList* list);
  bool ReadGame(const pugi::xml_node& element, DatList* list);
  bool ReadRom(const pugi::xml_node& element, const std::string& gameName, DatRom* rom);

  std::string_view text_;
  DatError* error_;
};

bool Reader::ReadHeader(const pugi::xml_node& header, DatList* list) {
  for (const pugi::xml_node& child : header.children()) {
    if (Is(child, "name")) {
      list->name = child.child_value();
    } else if (Is(child, "description")) {
      list->description = child.child_value();
    } else if (Is(child, "version")) {
      list->version = child.child_value();
    }
  }
  return true;
}

bool Reader::ReadGame(const pugi::xml_node& element, DatList* list) {
  const std::string kind = element.name();
  if (list->games.size() == kDatMaxGames) return Fail(element, "too many games");
  pugi::xml_attribute name;
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    if (std::strcmp(attribute.name(), "name") != 0) continue;
    if (name) return Fail(element, kind + " name given twice");
    name = attribute;
  }
  if (!name) return Fail(element, kind + " without a name");
  DatGame& game = list->games.emplace_back();
  game.name = name.value();
  for (const pugi::xml_node& child : element.children("rom")) {
    if (game.roms.size() == kDatMaxRomsPerGame) {
      return Fail(child, "too many roms in " + kind + " " + game.name);
    }
    if (!ReadRom(child, game.name, &game.roms.emplace_back())) return false;
  }
  return true;
}

bool Reader::ReadRom(const pugi::xml_node& element, const std::string& gameName, DatRom* rom) {
  unsigned seen = 0;
  for (const pugi::xml_attribute& attribute : element.attributes()) {
    const std::string_view key = attribute.name();
    const std::string_view value = attribute.value();
    unsigned bit = 0;
    bool ok = true;
    if (key == "name") {
      bit = kSeenName;
      rom->name = value;
    } else if (key == "size") {
      bit = kSeenSize;
      uint64_t size = 0;
      ok = ParseDatSize(value, &size);
      rom->size = size;
    } else if (key == "crc") {
      bit = kSeenCrc;
      uint32_t crc = 0;
      ok = ParseDatCrc(value, &crc);
      rom->crc = crc;
    } else if (key == "md5") {
      bit = kSeenMd5;
      ok = ParseDatHex(value, 32, &rom->md5);
    } else if (key == "sha1") {
      bit = kSeenSha1;
      ok = ParseDatHex(value, 40, &rom->sha1);
    } else if (key == "sha256") {
      bit = kSeenSha256;
      ok = ParseDatHex(value, 64, &rom->sha256);
    } else {
      continue;
    }
    if (seen & bit) return Fail(element, std::string(key) + " given twice in game " + gameName);
    seen |= bit;
    if (!ok) return Fail(element, "bad " + std::string(key) + " in game " + gameName);
  }
  if (!(seen & kSeenName)) return Fail(element, "rom without a name in game " + gameName);
  return true;
}

bool Reader::Read(const pugi::xml_document& document, DatList* list) {
  const pugi::xml_node root = document.document_element();
  if (!Is(root, "datafile")) return Fail(root, "no datafile element");
  bool haveHeader = false;
  for (const pugi::xml_node& child : root.children()) {
    if (Is(child, "header")) {
      if (haveHeader) return Fail(child, "second header");
      haveHeader = true;
      if (!ReadHeader(child, list)) return false;
    } else if (Is(child, "game") || Is(child, "machine")) {
      if (!ReadGame(child, list)) return false;
    }
  }
  return true;
}

// The length of the well-formed UTF-8 sequence at text[at], or 0 if the bytes there begin none.
size_t SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) -> unsigned {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below
    if (lead == 0xED) high = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF above
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or past U+10FFFF (F5 and up)
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned next = byte(i);
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// What is written in place of the characters XML gives a meaning to, and of the three blanks that
// a parser would otherwise change (line ends normalised, blanks in attributes made spaces).
struct Reference {
  char ch;
  const char* text;
};
constexpr Reference kReferences[] = {
    {'&', "&amp;"}, {'<', "&lt;"},   {'>', "&gt;"},   {'"', "&quot;"},
    {'\t', "&#9;"}, {'\n', "&#10;"}, {'\r', "&#13;"},
};

// Appends text escaped for an attribute value in double quotes or an element's content.
void AppendEscaped(std::string_view text, std::string* out) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    const std::string_view character = text.substr(at, std::max<size_t>(length, 1));
    at += character.size();
    const auto reference = std::find_if(std::begin(kReferences), std::end(kReferences),
                                        [&](const Reference& r) { return r.ch == character[0]; });
    if (length == 0 || character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF") {
      *out += '?';  // not well-formed, or U+FFFE or U+FFFF
    } else if (reference != std::end(kReferences)) {
      *out += reference->text;
    } else if (static_cast<unsigned char>(character[0]) < 0x20) {
      *out += '?';  // a control character
    } else {
      *out += character;
    }
  }
}

void AppendElement(const char* indent, const char* tag, std::string_view text, std::string* out) {
  *out += indent;
  *out += '<';
  *out += tag;
  *out += '>';
  AppendEscaped(text, out);
  *out += "</";
  *out += tag;
  *out += ">\n";
}

void AppendAttribute(const char* name, std::string_view value, std::string* out) {
  *out += ' ';
  *out += name;
  *out += "=\"";
  AppendEscaped(value, out);
  *out += '"';
}

}  // namespace
}  // namespace logiqx

bool ReadLogiqxDat(std::string_view text, DatList* list, DatError* error) {
  *error = {};
  *list = {};
  // parse_default: elements, attributes, CDATA, the predefined and numeric references, line ends
  // normalised; no DOCTYPE node (parse_doctype), comments or processing instructions kept.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    *error = {logiqx::LineAt(text, parsed.offset), std::string("not XML: ") + parsed.description()};
    return false;
  }
  DatList read;
  logiqx::Reader reader(text, error);
  if (!reader.Read(document, &read)) return false;
  *list = std::move(read);
  return true;
}

std::string WriteLogiqxDat(const DatList& list) {
  using logiqx::AppendAttribute;
  using logiqx::AppendElement;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  AppendElement("\t\t", "name", list.name, &out);
  AppendElement("\t\t", "description", list.description, &out);
  AppendElement("\t\t", "version", list.version, &out);
  out += "\t</header>\n";
  for (const DatGame& game : list.games) {
    out += "\t<game";
    AppendAttribute("name", game.name, &out);
    out += ">\n";
    AppendElement("\t\t", "description", game.name, &out);
    for (const DatRom& rom : game.roms) {
      out += "\t\t<rom";
      AppendAttribute("name", rom.name, &out);
      if (rom.size) AppendAttribute("size", std::to_string(*rom.size), &out);
      if (rom.crc) {
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08" PRIx32, *rom.crc);
        AppendAttribute("crc", crc, &out);
      }
      if (!rom.md5.empty()) AppendAttribute("md5", rom.md5, &out);
      if (!rom.sha1.empty()) AppendAttribute("sha1", rom.sha1, &out);
      if (!rom.sha256.empty()) AppendAttribute("sha256", rom.sha256, &out);
      out += "/>\n";
    }
    out += "\t</game>\n";
  }
  out += "</datafile>\n";
  return out;
}

}  // namespace vorn
