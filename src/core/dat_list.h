// What a DAT file lists, as its readers hand it out: the header's name, description and version,
// and per game its name and roms. Hashes are lower-case hex, "" where the list gives none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

// What every DAT reader takes from a list at most; a list past either is refused.
inline constexpr size_t kDatMaxGames = 1'000'000;     // games (and machines) of a list
inline constexpr size_t kDatMaxRomsPerGame = 10'000;  // roms of one game

struct DatRom {
  std::string name;
  std::optional<uint64_t> size;
  std::optional<uint32_t> crc;  // none where the list gives none; the caller decides
  std::string md5, sha1, sha256;
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
};

struct DatList {
  std::string name, description, version;
  std::vector<DatGame> games;
};

// Why a list could not be read: the line (1-based) where the reader stopped, and a short reason
// ("bad crc", "unexpected end of file inside game").
struct DatError {
  size_t line = 0;
  std::string what;
};

}  // namespace vorn
