// Test support: ZIP archives written byte by byte, with every field the reader looks at open to
// an override, so that a test can build exactly the damaged archive it needs.
//
// The archive is laid out as a plain single-disk writer does it: for each member a local header,
// its name and extra field, and its data (stored, or raw deflate from zlib); then the central
// directory with one header per member; then the end record and the archive comment. No data
// descriptors, no ZIP64. Time and date are fixed, so the same input always gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::testing {

struct ZipMember {
  ZipMember() = default;
  ZipMember(std::string name, std::string data, bool deflate = true)
      : name(std::move(name)), data(std::move(data)), deflate(deflate) {}

  std::string name;
  std::string data;
  bool deflate = true;  // raw deflate (method 8), otherwise stored (method 0)

  // Overrides, written into both the local and the central header unless said otherwise. Left
  // empty, each holds the value a correct writer would put there.
  std::optional<uint16_t> method;             // default 8 or 0, following `deflate`
  std::optional<uint8_t> versionNeeded;       // low byte of "version needed"; default 20
  std::optional<uint8_t> systemNeeded;        // its high byte; default 0
  std::optional<uint32_t> crc32;              // default zlib's crc32 of data
  std::optional<uint32_t> compressedSize;     // default the length of the written data
  std::optional<uint32_t> uncompressedSize;   // default data.size()
  std::optional<uint16_t> diskNumberStart;    // central header only; default 0
  std::optional<uint32_t> localHeaderOffset;  // central header only; default the true one
  std::optional<uint16_t> centralNameLength;  // central header only; default name.size()
  std::string localExtra;                     // extra field after the name in the local header
  std::string centralExtra;                   // extra field after the name in the central header
  std::string fileComment;                    // comment after the central header's extra field
  // Replaces the member's data as written (after compression); the sizes still describe what
  // was compressed unless overridden.
  std::optional<std::string> rawData;
};

struct ZipLayout {
  ZipLayout() = default;
  explicit ZipLayout(std::string comment) : comment(std::move(comment)) {}

  std::string comment;  // the archive comment after the end record
  // End record overrides; default a single-disk archive describing the directory as written.
  std::optional<uint16_t> thisDisk;
  std::optional<uint16_t> directoryDisk;
  std::optional<uint16_t> entriesOnDisk;
  std::optional<uint16_t> totalEntries;
  std::optional<uint32_t> directorySize;
  std::optional<uint32_t> directoryOffset;
  std::optional<uint16_t> commentLength;
};

// The whole archive as bytes.
std::string BuildZip(const std::vector<ZipMember>& members, const ZipLayout& layout = {});

// A ZIP64 extended information field (id 0001) holding the given 8-byte values in order.
std::string Zip64ExtraField(const std::vector<uint64_t>& values);

// The ZIP64 end record and its locator, as a ZIP64 writer puts them before the end record.
// Left empty, each field describes the directory as the end record does, and the locator
// points at the record.
struct Zip64End {
  uint32_t signature = 0x06064b50;
  std::optional<uint32_t> directoryDisk;
  std::optional<uint64_t> totalEntries;
  std::optional<uint64_t> directorySize;
  std::optional<uint64_t> directoryOffset;
  std::optional<uint64_t> recordOffset;  // in the locator
};

// zip, an archive of BuildZip without comment, with the ZIP64 records put in before its end
// record; the end record's fields are left as they are, for the test to set to all ones.
std::string WithZip64End(const std::string& zip, const Zip64End& end = {});

// A member packed with zstd (method 93, version 6.3), as collection managers write them: the
// data one zstd frame of libzstd's at level 19.
ZipMember ZstdMember(std::string name, const std::string& data);

// data compressed as raw deflate (zlib's deflate with window bits -15, level 9).
std::string RawDeflate(const std::string& data);
// data as raw deflate of stored blocks only (block type 00, up to 65,535 bytes each): a deflated
// member whose bytes can be damaged without the stream noticing.
std::string StoredDeflateBlocks(const std::string& data);

// Little-endian fields, for tests that patch an archive after building it.
void PutLe16(std::string* bytes, size_t at, uint16_t value);
void PutLe32(std::string* bytes, size_t at, uint32_t value);
uint32_t GetLe(const std::string& bytes, size_t at, int size);

}  // namespace vorn::testing
