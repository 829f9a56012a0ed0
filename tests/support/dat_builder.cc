/*
 * Writes DAT lists as text in two formats from entries the tests supply, and makes entries for
 * built-in catalogue rows. BuildDat writes the header, then walks the entries once. It opens a
 * game block when an entry's game differs from the one before it, and closes the block when the
 * next entry's game differs. RowEntry names a row through SourceName, which looks up the row's
 * big-endian CRC in a name table read once from the test data directory.
 */
#include "support/dat_builder.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "core/catalogue_rows.h"

namespace vorn::testing {
namespace {

// Escapes the four characters that would break element text or a double-quoted attribute; an
// apostrophe passes through unchanged.
std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Eight hex digits with leading zeros, plus the terminator snprintf needs: 0xABC gives "00000ABC"
// in upper case or "00000abc" in lower case.
std::string CrcText(uint32_t crc, bool upper) {
  char text[9];
  std::snprintf(text, sizeof text, upper ? "%08X" : "%08x", static_cast<unsigned>(crc));
  return text;
}

// The source list: big-endian CRC (upper-case hex) to game name.
const std::map<std::string, std::string>& SourceNames() {
  // Read once, on the first call. A missing file leaves the map empty, so every lookup misses.
  // Each line keeps its first eight characters as the key and everything from offset 18 on as the
  // name, so a line of 18 characters or fewer is skipped. A repeated key keeps the last line's
  // name.
  static const std::map<std::string, std::string> names = [] {
    std::map<std::string, std::string> read;
    std::ifstream in(std::string(VORN_TESTDATA_DIR) + "/catalogue/source-pairs.txt");
    std::string line;
    while (std::getline(in, line)) {
      if (line.size() > 18) read[line.substr(0, 8)] = line.substr(18);
    }
    return read;
  }();
  return names;
}

}  // namespace

std::string BuildDat(DatFormat format, const std::string& name, const std::vector<DatEntry>& entries,
                     const std::string& version) {
  std::ostringstream out;
  if (format == DatFormat::kLogiqx) {
    out << "<?xml version=\"1.0\"?>\n"
        << "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
           "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
        << "<datafile>\n\t<header>\n\t\t<name>" << XmlText(name) << "</name>\n"
        << "\t\t<description>" << XmlText(name) << "</description>\n"
        << "\t\t<version>" << version << "</version>\n\t</header>\n";
  } else {
    out << "clrmamepro (\n\tname \"" << name << "\"\n\tdescription \"" << name
        << "\"\n\tversion \"" << version << "\"\n)\n\n";
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const DatEntry& e = entries[i];
    // Grouping compares neighbours only: games A, A, B give one block of two roms and one block of
    // one, while A, B, A give three blocks.
    const bool opens = i == 0 || entries[i - 1].game != e.game;
    const bool closes = i + 1 == entries.size() || entries[i + 1].game != e.game;
    if (format == DatFormat::kLogiqx) {
      if (opens) {
        out << "\t<game name=\"" << XmlText(e.game) << "\">\n\t\t<description>" << XmlText(e.game)
            << "</description>\n";
      }
      out << "\t\t<rom name=\"" << XmlText(e.rom) << "\"";
      if (e.size) out << " size=\"" << *e.size << "\"";
      if (e.crc) out << " crc=\"" << CrcText(*e.crc, true) << "\"";
      if (!e.sha1.empty()) out << " sha1=\"" << e.sha1 << "\"";
      out << "/>\n";
      if (closes) out << "\t</game>\n";
    } else {
      if (opens) out << "game (\n\tname \"" << e.game << "\"\n\tdescription \"" << e.game << "\"\n";
      out << "\trom ( name \"" << e.rom << "\"";
      if (e.size) out << " size " << *e.size;
      if (e.crc) out << " crc " << CrcText(*e.crc, false);
      if (!e.sha1.empty()) out << " sha1 " << e.sha1;
      out << " )\n";
      if (closes) out << ")\n\n";
    }
  }
  if (format == DatFormat::kLogiqx) out << "</datafile>\n";
  return out.str();
}

std::string EditionName(DatEdition edition) {
  return edition == DatEdition::kBigEndian ? "Nintendo - Nintendo 64 (BigEndian)"
                                           : "Nintendo - Nintendo 64 (ByteSwapped)";
}

std::string SourceName(int row) {
  const std::string crc = CrcText(ParseCrcColumn(Catalogue::BuiltIn().Row(row)), true);
  auto found = SourceNames().find(crc);
  return found == SourceNames().end() ? "" : found->second;
}

DatEntry RowEntry(int row, DatEdition edition, std::optional<uint64_t> size) {
  const bool bigEndian = edition == DatEdition::kBigEndian;
  const std::string game = SourceName(row);
  DatEntry entry(game, game + (bigEndian ? ".z64" : ".v64"),
                 ParseCrcColumn(Catalogue::BuiltIn().Row(row) + (bigEndian ? 0 : 9)));
  entry.size = size;
  return entry;
}

}  // namespace vorn::testing
