// The ZIP reader: the central directory read whole at open, its entries walked one by one, and
// one member at a time read whole: stored, inflated through the run-time zlib binding, or
// unpacked with BZip2, LZMA or zstd. The
// archive's bytes come from a byte source. The reader prints nothing and writes no log: a failure
// comes back as a status that gives the reason for the archive error log and the advice the
// screen shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/byte_source.h"
#include "core/zlib_functions.h"

namespace vorn {

// The fields of one central directory file header. The 16-bit version fields are kept as their
// two bytes: the version number and the system it names. The sizes, the local header offset and
// the disk number start are the ZIP64 extended information field's (0x0001) where the header
// holds all ones in their place and that field gives them.
struct ZipEntry {
  uint32_t signature = 0;
  uint8_t versionMadeBy = 0;
  uint8_t hostSystem = 0;
  uint8_t versionNeeded = 0;
  uint8_t systemNeeded = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t modificationTime = 0;
  uint16_t modificationDate = 0;
  uint32_t crc32 = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  uint16_t fileCommentLength = 0;
  uint32_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint64_t localHeaderOffset = 0;
  std::string name;    // the file name as stored, folder part included
  bool zip64 = false;  // the header came with a ZIP64 extended information field
};

// The advice line a failure calls for: the file system, the archive, or a format the reader does
// not support.
enum class ZipAdvice { kNone, kFilesystemCorrupt, kZipCorrupt, kUnsupported };

// How an operation ended: a failure, when reason is set, with the reason (the archive error log's
// text), the advice and, from the inflate step, possibly a detail line that explains it further.
struct ZipStatus {
  const char* reason = nullptr;
  ZipAdvice advice = ZipAdvice::kNone;
  std::string detail;  // without its line end; empty when there is none
  bool failed() const { return reason != nullptr; }
};

// The failure of an archive whose file could not be opened as a byte source.
ZipStatus ZipFileStatus(FileSourceError error);

// One open archive, from ZipOpen to ZipClose.
struct ZipArchive;
struct ZipArchiveDeleter {
  void operator()(ZipArchive* zip) const;  // what ZipClose does
};
using ZipHandle = std::unique_ptr<ZipArchive, ZipArchiveDeleter>;

// Finds the end record of the archive in bytes, which must outlive the handle, and reads its
// central directory. Where the end record holds all ones in a field and a ZIP64 end record
// locator precedes it, the field is taken from the ZIP64 end record. nullptr when it cannot:
// *status tells why, or tells nothing when memory ran out.
ZipHandle ZipOpen(ByteSource& bytes, ZipStatus* status);

// The next entry in directory order, or nullptr at the end or on a failure, which *status tells.
// The entry stays valid until the next call or ZipClose.
const ZipEntry* ZipNextEntry(ZipArchive& zip, ZipStatus* status);

// Writes exactly the entry's uncompressed size of bytes to destination, which the caller has
// made large enough, inflating deflated data through zlib. A deflated entry needs version 2.0,
// or 4.5 where the entry uses ZIP64 (an extended information field in its central or local
// header). Entries packed with BZip2 (method 12), LZMA (14) or zstd (93) are unpacked through
// their libraries, and may need any version up to 6.3; Deflate64 (9) and the rest are
// unsupported. An entry of 4 GiB or more is not read ("Reading compressed data"). 0 on success; on a
// failure, which *status tells, -1 for a read error, -2 for an unsupported entry, -3 for
// inconsistent or corrupt data. The stored CRC-32 is the caller's to check.
int ZipReadEntry(ZipArchive& zip, const ZipEntry& entry, const ZlibFunctions& zlib,
                 uint8_t* destination, ZipStatus* status);

// Releases the current entry's name, the central directory and the end record copy, and the
// archive; an empty handle is accepted. The bytes stay the caller's.
void ZipClose(ZipHandle zip);

}  // namespace vorn
