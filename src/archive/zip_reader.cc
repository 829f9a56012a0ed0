// The ZIP reader. The archive's numbers are little-endian; every one is taken through a bounded
// cursor, and every size and offset is held against the file and the central directory before
// anything is read, allocated or written with it.
//
// The three records used (fixed parts; all lengths in bytes):
//   end of central directory  22: signature 06054b50, this disk, directory disk, entries on this
//                                 disk, total entries, directory size (4), directory offset (4),
//                                 comment length; then the comment
//   central directory header  46: signature 02014b50, version made by, version needed, flags,
//                                 method, time, date, CRC-32 (4), compressed size (4),
//                                 uncompressed size (4), name length, extra length, comment
//                                 length, disk number start, internal attributes, external
//                                 attributes (4), local header offset (4); then name, extra,
//                                 comment
//   local file header         30: signature 04034b50, version needed, flags, method, time, date,
//                                 CRC-32 (4), compressed size (4), uncompressed size (4), name
//                                 length at 26, extra length at 28; then name, extra, data
#include "archive/zip_reader.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "core/byte_loads.h"
#include "core/output_files.h"
#include "core/run_context.h"
#include "platform/system.h"

namespace vorn {

struct ZipArchive {
  std::string archiveName;
  std::FILE* file = nullptr;
  // Read as 64 bits where the C library's file positions allow it; the format's own offsets are
  // 32-bit, so an archive up to 4 GiB can be read whole.
  int64_t fileLength = 0;
  std::unique_ptr<uint8_t[]> endRecord;  // from the end-record signature to the window's end
  uint32_t endRecordLength = 0;
  int64_t endRecordPosition = 0;  // where the end record starts in the file
  std::unique_ptr<uint8_t[]> centralDirectory;
  uint32_t directoryPosition = 0;
  ZipEntry currentEntry;

  uint32_t endSignature = 0;
  uint16_t thisDisk = 0;
  uint16_t directoryDisk = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t totalEntries = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
  uint16_t commentLength = 0;
  const uint8_t* comment = nullptr;  // in endRecord; may hold fewer bytes than commentLength
};

void ZipArchiveDeleter::operator()(ZipArchive* zip) const {
  if (zip->file != nullptr) std::fclose(zip->file);
  delete zip;
}

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kLocalHeaderSize = 30;
constexpr int64_t kFirstWindow = 1024;
// An end record with the longest comment its 16-bit length allows: no valid end record lies
// further from the end of the file, so the search never reads (or allocates) more than this.
constexpr int64_t kLastWindow = kEndRecordSize + 0xFFFF;
constexpr uint32_t kInputChunk = 16384;

// Reads little-endian fields from a byte range. A read past the end yields 0 and marks the
// cursor failed; callers check Has() first, so a failed cursor means a bug, never a bad archive.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Has(size_t n) const { return n <= size_ - pos_; }
  uint8_t U8() { return Has(1) ? data_[Take(1)] : Exhaust(); }
  uint16_t U16() { return Has(2) ? LoadLe16(data_ + Take(2)) : Exhaust(); }
  uint32_t U32() { return Has(4) ? LoadLe32(data_ + Take(4)) : Exhaust(); }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ = Has(n) ? pos_ + n : size_; }

 private:
  // Moves past a field of n bytes and returns where it starts.
  size_t Take(size_t n) {
    const size_t at = pos_;
    pos_ += n;
    return at;
  }
  // A field past the end: the cursor stops at the end and the field reads as 0.
  uint8_t Exhaust() {
    pos_ = size_;
    return 0;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// An allocation whose size comes from the file: nullptr instead of an exception when it fails.
std::unique_ptr<uint8_t[]> Allocate(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
}

bool SeekTo(std::FILE* file, int64_t position) {
  return position >= 0 && SeekFile(file, position, SEEK_SET);
}

bool ReadExactly(std::FILE* file, uint8_t* into, size_t size) {
  return std::fread(into, 1, size, file) == size;
}

// Where the end-record signature lies in window[0, size): scanned backwards from the last offset
// at which a whole 22-byte record fits, so the record nearest the end wins. -1 when none does.
int64_t FindEndSignature(const uint8_t* window, int64_t size) {
  for (int64_t at = size - kEndRecordSize; at >= 0; --at) {
    Cursor c(window + at, kEndRecordSize);
    if (c.U32() == kEndSignature) return at;
  }
  return -1;
}

// Finds the end record and keeps a copy of it, with the comment, in the archive. The window
// starts at 1 KiB and doubles, up to the whole file or the furthest place an end record can
// start, until the signature shows up.
bool ReadEndRecord(ZipArchive& zip) {
  const int64_t limit = zip.fileLength < kLastWindow ? zip.fileLength : kLastWindow;
  int64_t window = limit < kFirstWindow ? limit : kFirstWindow;
  for (;;) {
    std::unique_ptr<uint8_t[]> bytes = Allocate(static_cast<size_t>(window));
    if (bytes == nullptr || !SeekTo(zip.file, zip.fileLength - window) ||
        !ReadExactly(zip.file, bytes.get(), static_cast<size_t>(window))) {
      return false;
    }
    int64_t at = FindEndSignature(bytes.get(), window);
    if (at >= 0) {
      zip.endRecordLength = static_cast<uint32_t>(window - at);
      zip.endRecordPosition = zip.fileLength - window + at;
      zip.endRecord = Allocate(zip.endRecordLength);
      if (zip.endRecord == nullptr) return false;
      std::memcpy(zip.endRecord.get(), bytes.get() + at, zip.endRecordLength);
      return true;
    }
    if (window == limit) return false;
    window = window > limit / 2 ? limit : window * 2;
  }
}

void TakeEndRecordFields(ZipArchive& zip) {
  Cursor c(zip.endRecord.get(), zip.endRecordLength);
  zip.endSignature = c.U32();
  zip.thisDisk = c.U16();
  zip.directoryDisk = c.U16();
  zip.entriesOnDisk = c.U16();
  zip.totalEntries = c.U16();
  zip.directorySize = c.U32();
  zip.directoryOffset = c.U32();
  zip.commentLength = c.U16();
  zip.comment = c.Here();
}

// Inflates the entry's data, which the file is positioned at, into exactly its uncompressed size
// of bytes at destination. Detail lines go into the archive error log only when it is already
// open. Returns 0, or the reader's result after the closing report.
int InflateEntry(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, uint8_t* destination) {
  std::FILE* log = ctx.archiveErrorLog;
  auto fail = [&](int result) {
    ZipError(ctx, result == -1 ? "Reading compressed data" : "Inflating compressed data",
             kZipCorrupt, zip.archiveName);
    return result;
  };

  // The output space is exactly the entry's size, so inflate cannot write past it. A zero-sized
  // entry still needs a valid output pointer.
  uint8_t none = 0;
  z_stream stream{};
  stream.next_out = destination != nullptr ? destination : &none;
  stream.avail_out = entry.uncompressedSize;
  int result = ctx.zlib.inflateInit2_(&stream, -MAX_WBITS, "1.1.3", sizeof(z_stream));
  if (result != Z_OK) {
    if (log != nullptr) std::fprintf(log, "inflateInit error: %d\n", result);
    return fail(-3);
  }
  // From here every way out releases the stream; only stream end reports inflateEnd's result.
  auto failInflating = [&](int resultCode) {
    ctx.zlib.inflateEnd(&stream);
    return fail(resultCode);
  };

  // One byte more than a chunk: zlib may want a byte past the end of raw deflate data, and the
  // spare byte offered after the last chunk holds a defined value.
  std::unique_ptr<uint8_t[]> input = Allocate(kInputChunk + 1);
  if (input == nullptr) return failInflating(-3);
  if (entry.compressedSize == 0) {
    if (log != nullptr) std::fprintf(log, "inflate error: compressed size too small\n");
    return failInflating(-3);
  }

  uint32_t remaining = entry.compressedSize;
  for (;;) {
    uint32_t want = remaining < kInputChunk ? remaining : kInputChunk;
    // The data lies within the file (checked before); a short read means the file changed.
    if (!ReadExactly(zip.file, input.get(), want)) return failInflating(-1);
    remaining -= want;
    input[want] = 0;
    stream.next_in = input.get();
    stream.avail_in = remaining == 0 ? want + 1 : want;
    result = ctx.zlib.inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      int end = ctx.zlib.inflateEnd(&stream);
      if (end != Z_OK) {
        if (log != nullptr) std::fprintf(log, "inflateEnd error: %d\n", end);
        return fail(-3);
      }
      if (stream.avail_out == 0 && remaining == 0) return 0;
      if (log != nullptr) {
        std::fprintf(log, "zip size mismatch. %i\n", static_cast<int>(remaining));
      }
      return fail(-3);
    }
    if (result != Z_OK) {
      if (log != nullptr) std::fprintf(log, "inflate error: %d\n", result);
      return failInflating(-3);
    }
    if (remaining == 0) {
      if (log != nullptr) std::fprintf(log, "inflate error: compressed size too small\n");
      return failInflating(-3);
    }
  }
}

}  // namespace

void ZipError(RunContext& ctx, const char* logMessage, const char* userMessage,
              const std::string& archiveName) {
  std::fprintf(ctx.out, "Error in zipfile %s\n%s\n", archiveName.c_str(), userMessage);
  if (std::FILE* log = ArchiveErrorLog(ctx, kZipErrorLogName)) {
    std::fprintf(log, "Error in zipfile %s: %s\n", archiveName.c_str(), logMessage);
  }
}

ZipHandle ZipOpen(RunContext& ctx, const std::string& path) {
  ZipHandle zip(new (std::nothrow) ZipArchive);
  if (zip == nullptr) return nullptr;
  auto fail = [&](const char* logMessage, const char* userMessage) {
    ZipError(ctx, logMessage, userMessage, path);
    return nullptr;
  };

  zip->file = ctx.platform.OpenFile(path, "rb");
  if (zip->file == nullptr) return fail("Opening for reading", kZipFilesystemCorrupt);
  if (!SeekFile(zip->file, 0, SEEK_END)) return fail("Seeking to end", kZipFilesystemCorrupt);
  zip->fileLength = TellFile(zip->file);
  if (zip->fileLength < 0) return fail("Get file size", kZipFilesystemCorrupt);
  if (zip->fileLength == 0) return fail("Empty file", kZipCorrupt);

  if (!ReadEndRecord(*zip)) return fail("Reading ECD (end of central directory)", kZipCorrupt);
  TakeEndRecordFields(*zip);
  if (zip->thisDisk != zip->directoryDisk || zip->entriesOnDisk != zip->totalEntries ||
      zip->totalEntries < 1) {
    return fail("Cannot span disks", kZipUnsupported);
  }

  // The directory must lie before the end record: nothing is allocated for one that does not.
  if (int64_t{zip->directoryOffset} + zip->directorySize > zip->endRecordPosition) {
    return fail("Reading central directory", kZipCorrupt);
  }
  if (!SeekTo(zip->file, zip->directoryOffset)) {
    return fail("Seeking to central directory", kZipCorrupt);
  }
  zip->centralDirectory = Allocate(zip->directorySize);
  if (zip->centralDirectory == nullptr) return nullptr;
  if (!ReadExactly(zip->file, zip->centralDirectory.get(), zip->directorySize)) {
    return fail("Reading central directory", kZipCorrupt);
  }

  zip->directoryPosition = 0;
  zip->archiveName = path;
  return zip;
}

const ZipEntry* ZipNextEntry(RunContext& ctx, ZipArchive& zip) {
  if (zip.directoryPosition >= zip.directorySize) return nullptr;
  Cursor c(zip.centralDirectory.get() + zip.directoryPosition,
           zip.directorySize - zip.directoryPosition);
  // The fixed part and the name must lie within the directory; the name length is at 28.
  Cursor peek = c;
  peek.Skip(28);
  if (!c.Has(kCentralHeaderSize) || !c.Has(kCentralHeaderSize + peek.U16())) {
    ZipError(ctx, "Invalid filename length in directory", kZipCorrupt, zip.archiveName);
    return nullptr;
  }

  ZipEntry& e = zip.currentEntry;
  e.signature = c.U32();
  e.versionMadeBy = c.U8();
  e.hostSystem = c.U8();
  e.versionNeeded = c.U8();
  e.systemNeeded = c.U8();
  e.flags = c.U16();
  e.method = c.U16();
  e.modificationTime = c.U16();
  e.modificationDate = c.U16();
  e.crc32 = c.U32();
  e.compressedSize = c.U32();
  e.uncompressedSize = c.U32();
  e.fileNameLength = c.U16();
  e.extraFieldLength = c.U16();
  e.fileCommentLength = c.U16();
  e.diskNumberStart = c.U16();
  e.internalAttributes = c.U16();
  e.externalAttributes = c.U32();
  e.localHeaderOffset = c.U32();
  e.name.assign(reinterpret_cast<const char*>(c.Here()), e.fileNameLength);

  // The extra field and comment may run past the directory: that only ends the walk.
  uint64_t next = uint64_t{zip.directoryPosition} + kCentralHeaderSize + e.fileNameLength +
                  e.extraFieldLength + e.fileCommentLength;
  zip.directoryPosition =
      next < zip.directorySize ? static_cast<uint32_t>(next) : zip.directorySize;
  return &e;
}

int ZipSeekData(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry) {
  auto fail = [&](const char* logMessage) {
    ZipError(ctx, logMessage, kZipCorrupt, zip.archiveName);
    return -1;
  };
  // Seeking past the end of a file succeeds; it is the read that fails.
  int64_t header = entry.localHeaderOffset;
  if (!SeekTo(zip.file, header)) return fail("Seeking to header");
  uint8_t bytes[kLocalHeaderSize];
  if (header + kLocalHeaderSize > zip.fileLength || !ReadExactly(zip.file, bytes, sizeof bytes)) {
    return fail("Reading header");
  }
  Cursor c(bytes, sizeof bytes);
  c.Skip(26);
  int64_t data = header + kLocalHeaderSize + c.U16();
  data += c.U16();
  if (!SeekTo(zip.file, data)) return fail("Seeking to compressed data");
  return 0;
}

int ZipReadEntry(RunContext& ctx, ZipArchive& zip, const ZipEntry& entry, uint8_t* destination) {
  auto fail = [&](const char* logMessage, const char* userMessage, int result) {
    ZipError(ctx, logMessage, userMessage, zip.archiveName);
    return result;
  };
  // After ZipSeekData: the entry's data must end within the file.
  auto dataFits = [&](uint32_t size) {
    const int64_t position = TellFile(zip.file);
    return position >= 0 && position + int64_t{size} <= zip.fileLength;
  };

  if (entry.method == 0) {
    if (entry.compressedSize != entry.uncompressedSize) {
      return fail("Wrong uncompressed size in store compression", kZipCorrupt, -3);
    }
    if (ZipSeekData(ctx, zip, entry) != 0) return -1;
    if (!dataFits(entry.compressedSize) ||
        (entry.uncompressedSize > 0 &&
         !ReadExactly(zip.file, destination, entry.uncompressedSize))) {
      return fail("Reading compressed data", kZipCorrupt, -1);
    }
    return 0;
  }
  if (entry.method == Z_DEFLATED) {
    if (entry.versionNeeded > 20) return fail("Version too new", kZipUnsupported, -2);
    if (entry.systemNeeded != 0) return fail("OS not supported", kZipUnsupported, -2);
    if (entry.diskNumberStart != zip.thisDisk) {
      return fail("Cannot span disks", kZipUnsupported, -2);
    }
    if (ZipSeekData(ctx, zip, entry) != 0) return -1;
    if (!dataFits(entry.compressedSize)) return fail("Reading compressed data", kZipCorrupt, -1);
    return InflateEntry(ctx, zip, entry, destination);
  }
  return fail("Compression method unsupported", kZipUnsupported, -2);
}

void ZipClose(ZipHandle zip) { zip.reset(); }

}  // namespace vorn
