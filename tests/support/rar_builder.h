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

}  // namespace vorn::testing
