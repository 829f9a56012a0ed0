// The ZIP reader: the central directory read whole at open, its entries walked one by one, and
// one member at a time read whole, stored or inflated through the run-time zlib binding.
// Every error is reported in two forms: an advice line on screen and the precise reason in the
// archive error log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vorn {

struct RunContext;

// The fields of one central directory file header. The 16-bit version fields are kept as their
// two bytes: the version number and the system it names.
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
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t fileNameLength = 0;
  uint16_t extraFieldLength = 0;
  uint16_t fileCommentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttributes = 0;
  uint32_t externalAttributes = 0;
  uint32_t localHeaderOffset = 0;
  std::string name;  // the file name as stored, folder part included
};

// One open archive, from ZipOpen to ZipClose; its file stays open the whole time.
struct ZipArchive;
struct ZipArchiveDeleter {
  void operator()(ZipArchive* zip) const;  // what ZipClose does
};
using ZipHandle = std::unique_ptr<ZipArchive, ZipArchiveDeleter>;

// The three advice lines shown on screen.
inline constexpr char kZipFilesystemCorrupt[] =
    "Your filesystem seems to be corrupt, please check it";
inline constexpr char kZipCorrupt[] = "The zipfile seems to be corrupt, please check it";
inline constexpr char kZipUnsupported[] =
    "The format of this zipfile is not supported, please recompress it";

// Prints "Error in zipfile <name>" and the advice line to standard output (also in quiet runs)
// and writes "Error in zipfile <name>: <log message>" to the archive error log, opening it as
// "Vorn_ZIP" when no archive error has opened it yet.
void ZipError(RunContext& ctx, const char* logMessage, const char* userMessage,
              const std::string& archiveName);

// Opens an archive by path and reads its central directory; nullptr after reporting why.
ZipHandle ZipOpen(RunContext& ctx, const std::string& path);

// The next entry in directory order, or nullptr at the end or after reporting an error. The
// entry stays valid until the next call or ZipClose.
const ZipEntry* ZipNextEntry(RunContext& ctx, ZipArchive& zip);

// Positions the archive file at the first byte of the entry's data: 0, or -1 after reporting.
int ZipSeekData(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry);

// Writes exactly the entry's uncompressed size of bytes to destination, which the caller has
// made large enough. 0 on success, -1 for a seek or read error, -2 for an unsupported entry,
// -3 for inconsistent or corrupt data; every failure has been reported.
int ZipReadEntry(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, uint8_t* destination);

// Releases the current entry's name, the central directory and the end record copy, closes the
// file and releases the archive; an empty handle is accepted.
void ZipClose(ZipHandle zip);

}  // namespace vorn
