// Test support: 7z archives written byte by byte, with the stored CRC-32s open to an override,
// so that a test can build the archive it needs around catalogue images.
//
// The archive is laid out as 7-Zip lays out a plain header: the signature header, the packed
// streams, then the header (pack info, one coder per block, substreams with every stream's
// CRC-32, and the files: empty-stream and empty-file bits, and the names in UTF-16LE).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

struct SevenZipEntry {
  SevenZipEntry(std::string name, std::string data = "", bool folder = false,
                std::optional<uint32_t> crc = std::nullopt)
      : name(std::move(name)), data(std::move(data)), folder(folder), crc(crc) {}

  std::string name;  // ASCII
  std::string data;  // none: an empty file, or a folder
  bool folder = false;
  std::optional<uint32_t> crc;  // the stored CRC-32; default that of data
};

enum class SevenZipMethod { kCopy, kLzma2, kZstd };

struct SevenZipLayout {
  SevenZipLayout(SevenZipMethod method = SevenZipMethod::kLzma2, bool solid = true)
      : method(method), solid(solid) {}

  SevenZipMethod method = SevenZipMethod::kLzma2;
  bool solid = true;  // every member with data in one block, or a block each
  // LZMA2's dictionary byte as stored (it says 2 or 3 times a power of two), when not the
  // smallest that holds the block.
  std::optional<uint8_t> lzma2Dictionary;
};

std::string BuildSevenZip(const std::vector<SevenZipEntry>& entries,
                          const SevenZipLayout& layout = {});

}  // namespace vorn::testing
