// Test support: RAR 2.x archives with stored members, written byte by byte. Header CRCs are
// filled in as a RAR program writes them (the low 16 bits of the CRC-32 of the header after its
// CRC field), so other tools read the archives too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

struct RarMember {
  RarMember(std::string name, std::string data) : name(std::move(name)), data(std::move(data)) {}

  std::string name;
  std::string data;                      // stored as it is (method "0")
  std::optional<uint32_t> fileCrc;       // default zlib's crc32 of data
  std::optional<uint32_t> unpackedSize;  // default data.size()
  uint8_t unpackVersion = 20;
};

// Marker, main header, one file header with its data per member, end-of-archive block.
std::string BuildStoredRar(const std::vector<RarMember>& members);

// Where the first block after the marker and the main header starts in a BuildStoredRar archive.
inline constexpr size_t kRarFirstBlock = 20;

// A sub-block (type 0x77) as a RAR 2.x program writes one for OS/2 extended attributes: header
// with the added data size, sub-type 0x0100 and the attributes' sizes and CRC, then data stored.
std::string BuildRarSubBlock(const std::string& data);

}  // namespace vorn::testing
