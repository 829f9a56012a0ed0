// The ZIP reader. The archive's numbers are little-endian; every one is taken through a bounded
// cursor, and every size and offset is held against the archive's length and the central
// directory before anything is read, allocated or written with it.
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
//
// and, for archives or members too large for those fields (or written as if they might be), the
// three ZIP64 ones; a field of the records above that holds all ones then stands for its ZIP64
// value:
//   ZIP64 end record locator  20: signature 07064b50, disk of the ZIP64 end record (4), its
//                                 offset (8), total disks (4); right before the end record
//   ZIP64 end record          56: signature 06064b50, record size (8), version made by, version
//                                 needed, this disk (4), directory disk (4), entries on this disk
//                                 (8), total entries (8), directory size (8), directory offset (8)
//   extended information field: in an extra field, id 0001 and data size, then in this order
//                                 only those that hold all ones in the header: uncompressed size
//                                 (8), compressed size (8), local header offset (8), disk number
//                                 start (4)
#include "archive/zip_reader.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "archive/codec_streams.h"
#include "core/byte_loads.h"

namespace vorn {

struct ZipArchive {
  explicit ZipArchive(ByteSource& bytes) : bytes(bytes) {}

  ByteSource& bytes;
  uint64_t fileLength = 0;
  std::unique_ptr<uint8_t[]> endRecord;  // from the end-record signature to the window's end
  uint32_t endRecordLength = 0;
  uint64_t endRecordPosition = 0;  // where the end record starts in the archive
  uint64_t directoryEnd = 0;       // where the directory must end: at the first end record
  std::unique_ptr<uint8_t[]> centralDirectory;
  uint32_t directoryPosition = 0;
  ZipEntry currentEntry;

  uint32_t endSignature = 0;
  uint32_t thisDisk = 0;
  uint32_t directoryDisk = 0;
  uint64_t entriesOnDisk = 0;
  uint64_t totalEntries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;
  uint16_t commentLength = 0;
  const uint8_t* comment = nullptr;  // in endRecord; may hold fewer bytes than commentLength
};

void ZipArchiveDeleter::operator()(ZipArchive* zip) const { delete zip; }

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kZip64LocatorSize = 20;
constexpr uint32_t kZip64EndRecordSize = 56;
constexpr uint16_t kAllOnes16 = 0xFFFF;
constexpr uint32_t kAllOnes32 = 0xFFFFFFFF;
// The version a deflated entry may need: 2.0, or 4.5 for the ZIP64 fields alone.
constexpr uint8_t kDeflateVersion = 20;
constexpr uint8_t kZip64Version = 45;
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
  uint64_t U64() { return Has(8) ? LoadLe64(data_ + Take(8)) : Exhaust(); }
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

bool ReadExactly(ByteSource& bytes, uint64_t offset, uint8_t* into, size_t size) {
  return bytes.ReadAt(offset, into, size) == size;
}

// Whether size bytes from offset end by limit, without overflow.
bool EndsBy(uint64_t offset, uint64_t size, uint64_t limit) {
  return size <= limit && offset <= limit - size;
}

ZipStatus Failure(const char* reason, ZipAdvice advice, std::string detail = "") {
  return ZipStatus{reason, advice, std::move(detail)};
}

// Where the end-record signature lies in window[0, size): scanned backwards from the last offset
// at which a whole 22-byte record fits, so the record nearest the end wins. -1 when none does.
int64_t FindEndSignature(const uint8_t* window, int64_t size) {
  for (int64_t at = size - kEndRecordSize; at >= 0; --at) {
    if (LoadLe32(window + at) == kEndSignature) return at;
  }
  return -1;
}

// Finds the end record and keeps a copy of it, with the comment, in the archive. The window
// starts at 1 KiB and doubles, up to the whole archive or the furthest place an end record can
// start, until the signature shows up.
bool ReadEndRecord(ZipArchive& zip) {
  const int64_t length = static_cast<int64_t>(zip.fileLength);
  const int64_t limit = length < kLastWindow ? length : kLastWindow;
  int64_t window = limit < kFirstWindow ? limit : kFirstWindow;
  for (;;) {
    std::unique_ptr<uint8_t[]> bytes = Allocate(static_cast<size_t>(window));
    if (bytes == nullptr ||
        !ReadExactly(zip.bytes, length - window, bytes.get(), static_cast<size_t>(window))) {
      return false;
    }
    int64_t at = FindEndSignature(bytes.get(), window);
    if (at >= 0) {
      zip.endRecordLength = static_cast<uint32_t>(window - at);
      zip.endRecordPosition = static_cast<uint64_t>(length - window + at);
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

// Takes from the ZIP64 end record the fields the end record holds all ones in, when a locator
// right before the end record points at one that lies whole before it. The directory must then
// end where that record starts.
void TakeZip64EndFields(ZipArchive& zip) {
  zip.directoryEnd = zip.endRecordPosition;
  uint8_t locator[kZip64LocatorSize];
  if (zip.endRecordPosition < kZip64LocatorSize ||
      !ReadExactly(zip.bytes, zip.endRecordPosition - kZip64LocatorSize, locator, sizeof locator) ||
      LoadLe32(locator) != kZip64LocatorSignature) {
    return;
  }
  const uint64_t at = LoadLe64(locator + 8);
  uint8_t record[kZip64EndRecordSize];
  if (!EndsBy(at, kZip64EndRecordSize, zip.endRecordPosition - kZip64LocatorSize) ||
      !ReadExactly(zip.bytes, at, record, sizeof record) ||
      LoadLe32(record) != kZip64EndSignature) {
    return;
  }
  Cursor c(record, sizeof record);
  c.Skip(16);
  const uint32_t thisDisk = c.U32();
  const uint32_t directoryDisk = c.U32();
  const uint64_t entriesOnDisk = c.U64();
  const uint64_t totalEntries = c.U64();
  const uint64_t directorySize = c.U64();
  const uint64_t directoryOffset = c.U64();
  if (zip.thisDisk == kAllOnes16) zip.thisDisk = thisDisk;
  if (zip.directoryDisk == kAllOnes16) zip.directoryDisk = directoryDisk;
  if (zip.entriesOnDisk == kAllOnes16) zip.entriesOnDisk = entriesOnDisk;
  if (zip.totalEntries == kAllOnes16) zip.totalEntries = totalEntries;
  if (zip.directorySize == kAllOnes32) zip.directorySize = directorySize;
  if (zip.directoryOffset == kAllOnes32) zip.directoryOffset = directoryOffset;
  zip.directoryEnd = at;
}

// Finds the ZIP64 extended information field in an extra field and sets *field to its data;
// false when there is none.
bool FindZip64Field(Cursor extra, Cursor* field) {
  while (extra.Has(4)) {
    const uint16_t id = extra.U16();
    const uint16_t size = extra.U16();
    if (!extra.Has(size)) return false;
    if (id == kZip64ExtraId) {
      *field = Cursor(extra.Here(), size);
      return true;
    }
    extra.Skip(size);
  }
  return false;
}

// Replaces the entry's fields that hold all ones by the values of its ZIP64 extended information
// field in extra, as far as that field gives them.
void TakeZip64EntryFields(Cursor extra, ZipEntry& e) {
  Cursor f(nullptr, 0);
  if (!FindZip64Field(extra, &f)) return;
  e.zip64 = true;
  if (e.uncompressedSize == kAllOnes32 && f.Has(8)) e.uncompressedSize = f.U64();
  if (e.compressedSize == kAllOnes32 && f.Has(8)) e.compressedSize = f.U64();
  if (e.localHeaderOffset == kAllOnes32 && f.Has(8)) e.localHeaderOffset = f.U64();
  if (e.diskNumberStart == kAllOnes16 && f.Has(4)) e.diskNumberStart = f.U32();
}

// Whether the entry's local header carries a ZIP64 extended information field, as writers put
// there for members whose size they do not know ahead (zip reading a pipe).
bool LocalHeaderUsesZip64(ZipArchive& zip, const ZipEntry& entry) {
  uint8_t header[kLocalHeaderSize];
  if (!EndsBy(entry.localHeaderOffset, kLocalHeaderSize, zip.fileLength) ||
      !ReadExactly(zip.bytes, entry.localHeaderOffset, header, sizeof header)) {
    return false;
  }
  const uint64_t extraAt = entry.localHeaderOffset + kLocalHeaderSize + LoadLe16(header + 26);
  const uint16_t extraLength = LoadLe16(header + 28);
  std::unique_ptr<uint8_t[]> extra = Allocate(extraLength);
  if (extra == nullptr || !EndsBy(extraAt, extraLength, zip.fileLength) ||
      !ReadExactly(zip.bytes, extraAt, extra.get(), extraLength)) {
    return false;
  }
  Cursor field(nullptr, 0);
  return FindZip64Field(Cursor(extra.get(), extraLength), &field);
}

// Where the entry's data starts: after its local header, and the name and extra field whose
// lengths that header gives (its sizes and CRC are not used; the directory's are).
bool FindEntryData(ZipArchive& zip, const ZipEntry& entry, uint64_t* data, ZipStatus* status) {
  const uint64_t header = entry.localHeaderOffset;
  uint8_t bytes[kLocalHeaderSize];
  if (!EndsBy(header, kLocalHeaderSize, zip.fileLength) ||
      !ReadExactly(zip.bytes, header, bytes, sizeof bytes)) {
    *status = Failure("Reading header", ZipAdvice::kZipCorrupt);
    return false;
  }
  Cursor c(bytes, sizeof bytes);
  c.Skip(26);
  *data = header + kLocalHeaderSize + c.U16();
  *data += c.U16();
  return true;
}

// Inflates the entry's compressed data, which starts at data, into exactly its uncompressed size
// of bytes at destination. A failure may carry a detail line of zlib's result. Returns 0, or the
// reader's result.
int InflateEntry(ZipArchive& zip, const ZipEntry& entry, const ZlibFunctions& zlib, uint64_t data,
                 uint8_t* destination, ZipStatus* status) {
  auto fail = [&](int result, std::string detail = "") {
    *status = Failure(result == -1 ? "Reading compressed data" : "Inflating compressed data",
                      ZipAdvice::kZipCorrupt, std::move(detail));
    return result;
  };

  // The output space is exactly the entry's size, so inflate cannot write past it. A zero-sized
  // entry still needs a valid output pointer.
  uint8_t none = 0;
  z_stream stream{};
  stream.next_out = destination != nullptr ? destination : &none;
  stream.avail_out = static_cast<uInt>(entry.uncompressedSize);
  int result = zlib.inflateInit2_(&stream, -MAX_WBITS, "1.1.3", sizeof(z_stream));
  if (result != Z_OK) return fail(-3, "inflateInit error: " + std::to_string(result));
  // From here every way out releases the stream; only stream end reports inflateEnd's result.
  auto failInflating = [&](int resultCode, std::string detail = "") {
    zlib.inflateEnd(&stream);
    return fail(resultCode, std::move(detail));
  };

  // One byte more than a chunk: zlib may want a byte past the end of raw deflate data, and the
  // spare byte offered after the last chunk holds a defined value.
  std::unique_ptr<uint8_t[]> input = Allocate(kInputChunk + 1);
  if (input == nullptr) return failInflating(-3);
  if (entry.compressedSize == 0) {
    return failInflating(-3, "inflate error: compressed size too small");
  }

  uint64_t remaining = entry.compressedSize;
  for (;;) {
    const uint32_t want = remaining < kInputChunk ? static_cast<uint32_t>(remaining) : kInputChunk;
    // The data lies within the archive (checked before); a short read means the file changed.
    if (!ReadExactly(zip.bytes, data, input.get(), want)) return failInflating(-1);
    data += want;
    remaining -= want;
    input[want] = 0;
    stream.next_in = input.get();
    stream.avail_in = remaining == 0 ? want + 1 : want;
    result = zlib.inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      int end = zlib.inflateEnd(&stream);
      if (end != Z_OK) return fail(-3, "inflateEnd error: " + std::to_string(end));
      if (stream.avail_out == 0 && remaining == 0) return 0;
      return fail(-3, "zip size mismatch. " + std::to_string(static_cast<int>(remaining)));
    }
    if (result != Z_OK) return failInflating(-3, "inflate error: " + std::to_string(result));
    if (remaining == 0) return failInflating(-3, "inflate error: compressed size too small");
  }
}

}  // namespace

ZipStatus ZipFileStatus(FileSourceError error) {
  switch (error) {
    case FileSourceError::kNone:
      break;
    case FileSourceError::kCannotOpen:
      return Failure("Opening for reading", ZipAdvice::kFilesystemCorrupt);
    case FileSourceError::kCannotSeek:
      return Failure("Seeking to end", ZipAdvice::kFilesystemCorrupt);
    case FileSourceError::kNoSize:
      return Failure("Get file size", ZipAdvice::kFilesystemCorrupt);
  }
  return ZipStatus();
}

ZipHandle ZipOpen(ByteSource& bytes, ZipStatus* status) {
  *status = ZipStatus();
  ZipHandle zip(new (std::nothrow) ZipArchive(bytes));
  if (zip == nullptr) return nullptr;
  auto fail = [&](const char* reason, ZipAdvice advice) {
    *status = Failure(reason, advice);
    return nullptr;
  };

  zip->fileLength = bytes.Size();
  if (zip->fileLength == 0) return fail("Empty file", ZipAdvice::kZipCorrupt);
  if (!ReadEndRecord(*zip)) {
    return fail("Reading ECD (end of central directory)", ZipAdvice::kZipCorrupt);
  }
  TakeEndRecordFields(*zip);
  TakeZip64EndFields(*zip);
  if (zip->thisDisk != zip->directoryDisk || zip->entriesOnDisk != zip->totalEntries ||
      zip->totalEntries < 1) {
    return fail("Cannot span disks", ZipAdvice::kUnsupported);
  }

  // The directory must lie before the end records, and is walked by 32-bit positions: nothing
  // is allocated for one that does not, or is larger.
  if (!EndsBy(zip->directoryOffset, zip->directorySize, zip->directoryEnd) ||
      zip->directorySize > kAllOnes32) {
    return fail("Reading central directory", ZipAdvice::kZipCorrupt);
  }
  zip->centralDirectory = Allocate(zip->directorySize);
  if (zip->centralDirectory == nullptr) return nullptr;
  if (!ReadExactly(bytes, zip->directoryOffset, zip->centralDirectory.get(), zip->directorySize)) {
    return fail("Reading central directory", ZipAdvice::kZipCorrupt);
  }
  zip->directoryPosition = 0;
  return zip;
}

const ZipEntry* ZipNextEntry(ZipArchive& zip, ZipStatus* status) {
  *status = ZipStatus();
  if (zip.directoryPosition >= zip.directorySize) return nullptr;
  Cursor c(zip.centralDirectory.get() + zip.directoryPosition,
           zip.directorySize - zip.directoryPosition);
  // The fixed part and the name must lie within the directory; the name length is at 28.
  Cursor peek = c;
  peek.Skip(28);
  if (!c.Has(kCentralHeaderSize) || !c.Has(kCentralHeaderSize + peek.U16())) {
    *status = Failure("Invalid filename length in directory", ZipAdvice::kZipCorrupt);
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
  e.zip64 = false;
  // The extra field is read as far as it lies within the directory.
  c.Skip(e.fileNameLength);
  const uint8_t* extra = c.Here();
  c.Skip(e.extraFieldLength);
  TakeZip64EntryFields(Cursor(extra, static_cast<size_t>(c.Here() - extra)), e);

  // The extra field and comment may run past the directory: that only ends the walk.
  uint64_t next = uint64_t{zip.directoryPosition} + kCentralHeaderSize + e.fileNameLength +
                  e.extraFieldLength + e.fileCommentLength;
  zip.directoryPosition =
      static_cast<uint32_t>(next < zip.directorySize ? next : zip.directorySize);
  return &e;
}

// Where a packed entry's data starts, after the tests every packed method shares: the system it
// needs, its disk, and data that ends within the archive. 0, or the reader's result.
int LocatePackedData(ZipArchive& zip, const ZipEntry& entry, uint64_t* data, ZipStatus* status) {
  if (entry.systemNeeded != 0) {
    *status = Failure("OS not supported", ZipAdvice::kUnsupported);
    return -2;
  }
  if (entry.diskNumberStart != zip.thisDisk) {
    *status = Failure("Cannot span disks", ZipAdvice::kUnsupported);
    return -2;
  }
  if (!FindEntryData(zip, entry, data, status)) return -1;
  if (!EndsBy(*data, entry.compressedSize, zip.fileLength)) {
    *status = Failure("Reading compressed data", ZipAdvice::kZipCorrupt);
    return -1;
  }
  return 0;
}

// The methods other than deflate that are read, through the codec streams: zstd (93), LZMA (14)
// and BZip2 (12). Their writers ask for versions up to 6.3.
constexpr uint8_t kPackedVersion = 63;

std::optional<Codec> PackedCodec(uint16_t method) {
  switch (method) {
    case 12:
      return Codec::kBzip2;
    case 14:
      return Codec::kLzma;
    case 93:
      return Codec::kZstd;
    default:
      return std::nullopt;
  }
}

// Unpacks an entry of one of those methods, whose data starts at data, into exactly its
// uncompressed size of bytes. LZMA data opens with a header of its own: the writer's version (two
// bytes), the size of the properties (two bytes, five for LZMA) and the properties; the stream
// after it may end with an end marker (flag bit 1) or not.
int UnpackEntry(ZipArchive& zip, const ZipEntry& entry, Codec codec, uint64_t data,
                uint8_t* destination, ZipStatus* status) {
  DecoderPlan plan;
  plan.codec = codec;
  plan.unpackedSize = entry.uncompressedSize;
  uint64_t packed = entry.compressedSize;
  if (codec == Codec::kLzma) {
    uint8_t head[9];
    if (packed < sizeof head || !ReadExactly(zip.bytes, data, head, sizeof head)) {
      *status = Failure("Reading compressed data", ZipAdvice::kZipCorrupt);
      return -1;
    }
    if (LoadLe16(head + 2) != 5) {
      *status = Failure("Unpacking compressed data", ZipAdvice::kZipCorrupt);
      return -3;
    }
    plan.properties.assign(head + 4, head + 9);
    data += sizeof head;
    packed -= sizeof head;
  }
  StreamFault fault = StreamFault::kNone;
  std::unique_ptr<ByteStream> stream =
      MakeDecoderChain(plan, RangeStream(zip.bytes, data, packed), ZlibFunctions(), &fault);
  if (stream != nullptr &&
      ReadFull(*stream, destination, static_cast<size_t>(entry.uncompressedSize))) {
    return 0;
  }
  if (stream != nullptr) fault = stream->fault();
  switch (fault) {
    case StreamFault::kTruncated:
      *status = Failure("Reading compressed data", ZipAdvice::kZipCorrupt);
      return -1;
    case StreamFault::kUnsupported:
      *status = Failure("Compression method unsupported", ZipAdvice::kUnsupported);
      return -2;
    default:
      *status = Failure("Unpacking compressed data", ZipAdvice::kZipCorrupt);
      return -3;
  }
}

int ZipReadEntry(ZipArchive& zip, const ZipEntry& entry, const ZlibFunctions& zlib,
                 uint8_t* destination, ZipStatus* status) {
  *status = ZipStatus();
  auto fail = [&](const char* reason, ZipAdvice advice, int result) {
    *status = Failure(reason, advice);
    return result;
  };
  // The entry's data must end within the archive.
  auto dataFits = [&](uint64_t data, uint64_t size) { return EndsBy(data, size, zip.fileLength); };

  if (entry.uncompressedSize > kAllOnes32) {
    return fail("Reading compressed data", ZipAdvice::kZipCorrupt, -1);
  }
  uint64_t data = 0;
  if (entry.method == 0) {
    if (entry.compressedSize != entry.uncompressedSize) {
      return fail("Wrong uncompressed size in store compression", ZipAdvice::kZipCorrupt, -3);
    }
    if (!FindEntryData(zip, entry, &data, status)) return -1;
    if (!dataFits(data, entry.compressedSize) ||
        (entry.uncompressedSize > 0 &&
         !ReadExactly(zip.bytes, data, destination, static_cast<size_t>(entry.uncompressedSize)))) {
      return fail("Reading compressed data", ZipAdvice::kZipCorrupt, -1);
    }
    return 0;
  }
  if (entry.method == Z_DEFLATED) {
    if (entry.versionNeeded > kDeflateVersion &&
        (entry.versionNeeded != kZip64Version ||
         !(entry.zip64 || LocalHeaderUsesZip64(zip, entry)))) {
      return fail("Version too new", ZipAdvice::kUnsupported, -2);
    }
    const int located = LocatePackedData(zip, entry, &data, status);
    if (located != 0) return located;
    return InflateEntry(zip, entry, zlib, data, destination, status);
  }
  if (const std::optional<Codec> codec = PackedCodec(entry.method)) {
    if (entry.versionNeeded > kPackedVersion) {
      return fail("Version too new", ZipAdvice::kUnsupported, -2);
    }
    const int located = LocatePackedData(zip, entry, &data, status);
    if (located != 0) return located;
    return UnpackEntry(zip, entry, *codec, data, destination, status);
  }
  return fail("Compression method unsupported", ZipAdvice::kUnsupported, -2);
}

void ZipClose(ZipHandle zip) { zip.reset(); }

}  // namespace vorn
