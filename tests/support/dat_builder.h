// Test support: DAT lists written as their makers write them, in Logiqx XML or clrmamepro text,
// from entries of the tests' own; and entries for built-in catalogue rows, named as the source
// list the catalogue was made from names them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::testing {

enum class DatFormat { kLogiqx, kClrmamepro };
enum class DatEdition { kBigEndian, kByteSwapped };

struct DatEntry {
  DatEntry(std::string game, std::string rom, std::optional<uint32_t> crc)
      : game(std::move(game)), rom(std::move(rom)), crc(crc) {}
  std::string game;
  std::string rom;
  std::optional<uint32_t> crc;
  std::optional<uint64_t> size;
  std::string sha1;
};

// A whole list: header with name and version, then one game per entry (entries of one game name
// in a row share its game).
std::string BuildDat(DatFormat format, const std::string& name, const std::vector<DatEntry>& entries,
                     const std::string& version = "20261218");

// The header name an edition's list carries: "Nintendo - Nintendo 64 (BigEndian)" or
// "... (ByteSwapped)".
std::string EditionName(DatEdition edition);

// The game name the catalogue's source list gives a built-in row (found by its big-endian CRC),
// "" for a row it does not hold.
std::string SourceName(int row);

// A built-in row as an edition lists it: its source name, the rom named with the edition's
// extension, that edition's CRC, and the size given.
DatEntry RowEntry(int row, DatEdition edition, std::optional<uint64_t> size);

}  // namespace vorn::testing
