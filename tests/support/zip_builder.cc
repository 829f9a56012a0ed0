// Test support: ZIP archives written byte by byte.
#include "support/zip_builder.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>

namespace vorn::testing {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
// 12:00:00 on 1 January 2000, in the MS-DOS form of the headers.
constexpr uint16_t kDosTime = 12 << 11;
// The time 12 << 11 puts 12 in the hour bits, leaving minutes and seconds at zero. The date packs
// the year as 20 (2000 − 1980) from bit 9, the month 1 from bit 5 and the day 1.
constexpr uint16_t kDosDate = ((2000 - 1980) << 9) | (1 << 5) | 1;

void Le16(std::string* out, uint16_t v) {
  out->push_back(static_cast<char>(v & 0xff));
  out->push_back(static_cast<char>(v >> 8));
}

// Low half first, so 0x04034b50 becomes the bytes 50 4b 03 04.
void Le32(std::string* out, uint32_t v) {
  Le16(out, static_cast<uint16_t>(v & 0xffff));
  Le16(out, static_cast<uint16_t>(v >> 16));
}

// What a member looks like once its defaults are filled in.
struct Written {
  uint16_t version;  // needed to extract: low byte version, high byte system
  uint16_t method;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  // Offset of this member's local header. The central header points back at it.
  uint32_t localOffset;
};

}  // namespace

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib write raw deflate, with no zlib header or Adler-32 trailer.
  // This is what ZIP method 8 stores.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The buffer is deflateBound plus slack, so a single deflate call with Z_FINISH can finish the
  // stream. The output is then cut to total_out.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string BuildZip(const std::vector<ZipMember>& members, const ZipLayout& layout) {
  std::string zip;
  std::vector<Written> written;
  for (const ZipMember& m : members) {
    std::string data = m.deflate ? RawDeflate(m.data) : m.data;
    Written w;
    w.version =
        static_cast<uint16_t>(m.versionNeeded.value_or(20) | m.systemNeeded.value_or(0) << 8);
    w.method = m.method.value_or(m.deflate ? 8 : 0);
    // The CRC is taken over the uncompressed m.data, not the bytes written.
    w.crc = m.crc32.value_or(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size()))));
    // This is the length after compression, taken before rawData replaces the written bytes.
    w.compressedSize = m.compressedSize.value_or(static_cast<uint32_t>(data.size()));
    w.uncompressedSize = m.uncompressedSize.value_or(static_cast<uint32_t>(m.data.size()));
    w.localOffset = static_cast<uint32_t>(zip.size());
    written.push_back(w);

    Le32(&zip, kLocalSignature);
    Le16(&zip, w.version);
    Le16(&zip, 0);  // flags
    Le16(&zip, w.method);
    Le16(&zip, kDosTime);
    Le16(&zip, kDosDate);
    Le32(&zip, w.crc);
    Le32(&zip, w.compressedSize);
    Le32(&zip, w.uncompressedSize);
    Le16(&zip, static_cast<uint16_t>(m.name.size()));
    Le16(&zip, static_cast<uint16_t>(m.localExtra.size()));
    zip += m.name;
    zip += m.localExtra;
    // rawData changes only the bytes written. The sizes and CRC above are not recomputed.
    zip += m.rawData.value_or(data);
  }

  uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const ZipMember& m = members[i];
    const Written& w = written[i];
    Le32(&zip, kCentralSignature);
    Le16(&zip, 20);  // made by: version 2.0 on MS-DOS
    Le16(&zip, w.version);
    Le16(&zip, 0);  // flags
    Le16(&zip, w.method);
    Le16(&zip, kDosTime);
    Le16(&zip, kDosDate);
    Le32(&zip, w.crc);
    Le32(&zip, w.compressedSize);
    Le32(&zip, w.uncompressedSize);
    // This overrides only the length field. The name bytes written are still m.name.
    Le16(&zip, m.centralNameLength.value_or(static_cast<uint16_t>(m.name.size())));
    Le16(&zip, static_cast<uint16_t>(m.centralExtra.size()));
    Le16(&zip, static_cast<uint16_t>(m.fileComment.size()));
    Le16(&zip, m.diskNumberStart.value_or(0));
    Le16(&zip, 0);  // internal attributes
    Le32(&zip, 0);  // external attributes
    Le32(&zip, m.localHeaderOffset.value_or(w.localOffset));
    zip += m.name;
    zip += m.centralExtra;
    zip += m.fileComment;
  }
  // Everything appended since directoryOffset, which is all the central headers with their names,
  // extras and comments.
  uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directoryOffset;

  // Truncated to 16 bits, as the end record's fields are.
  uint16_t count = static_cast<uint16_t>(members.size());
  Le32(&zip, kEndSignature);
  Le16(&zip, layout.thisDisk.value_or(0));
  Le16(&zip, layout.directoryDisk.value_or(0));
  Le16(&zip, layout.entriesOnDisk.value_or(count));
  Le16(&zip, layout.totalEntries.value_or(count));
  Le32(&zip, layout.directorySize.value_or(directorySize));
  Le32(&zip, layout.directoryOffset.value_or(directoryOffset));
  Le16(&zip, layout.commentLength.value_or(static_cast<uint16_t>(layout.comment.size())));
  zip += layout.comment;
  return zip;
}

std::string StoredDeflateBlocks(const std::string& data) {
  std::string out;
  size_t at = 0;
  do {
    // Each block holds at most 65,535 bytes. The do-while writes one final empty block when data
    // is empty.
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(0xFFFF, data.size() - at));
    // The header byte holds BFINAL in bit 0 and BTYPE 00 above it, with the rest zero, so LEN
    // starts on the next byte. For 70,000 bytes, a block of 65,535 gets header byte 0 and a block
    // of 4,465 gets header byte 1.
    out.push_back(at + n == data.size() ? 1 : 0);  // BFINAL, then BTYPE 00
    Le16(&out, n);
    // NLEN is the one's complement of LEN.
    Le16(&out, static_cast<uint16_t>(~n));
    out += data.substr(at, n);
    at += n;
  } while (at < data.size());
  return out;
}

std::string Zip64ExtraField(const std::vector<uint64_t>& values) {
  std::string field;
  Le16(&field, 0x0001);
  Le16(&field, static_cast<uint16_t>(8 * values.size()));
  for (uint64_t v : values) {
    // Each 8-byte value is written low 32 bits first.
    Le32(&field, static_cast<uint32_t>(v));
    Le32(&field, static_cast<uint32_t>(v >> 32));
  }
  return field;
}

std::string WithZip64End(const std::string& zip, const Zip64End& end) {
  // Offset of the 22-byte end record, taken to be the last bytes of zip.
  const size_t endRecord = zip.size() - 22;
  auto le64 = [](std::string* out, uint64_t v) {
    Le32(out, static_cast<uint32_t>(v));
    Le32(out, static_cast<uint32_t>(v >> 32));
  };
  std::string records;
  Le32(&records, end.signature);
  // 44 is the size of the record from "made by" onward, with no extensible data.
  le64(&records, 44);  // size of the record after this field
  Le16(&records, 45);  // made by
  Le16(&records, 45);  // needed
  Le32(&records, 0);   // this disk
  Le32(&records, end.directoryDisk.value_or(0));
  // The defaults come from the end record: total entries at offset 10, directory size at 12 and
  // directory offset at 16.
  const uint64_t entries = end.totalEntries.value_or(GetLe(zip, endRecord + 10, 2));
  le64(&records, entries);  // entries on this disk
  le64(&records, entries);
  le64(&records, end.directorySize.value_or(GetLe(zip, endRecord + 12, 4)));
  le64(&records, end.directoryOffset.value_or(GetLe(zip, endRecord + 16, 4)));
  Le32(&records, 0x07064b50);  // locator
  Le32(&records, 0);           // disk of the ZIP64 end record
  // The ZIP64 record is inserted at endRecord, so by default the locator points there.
  le64(&records, end.recordOffset.value_or(endRecord));
  Le32(&records, 1);  // total disks
  // The 56-byte ZIP64 record and the 20-byte locator go in before the end record, moving it 76
  // bytes later.
  return zip.substr(0, endRecord) + records + zip.substr(endRecord);
}

void PutLe16(std::string* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = static_cast<char>(value & 0xff);
  (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void PutLe32(std::string* bytes, size_t at, uint32_t value) {
  PutLe16(bytes, at, static_cast<uint16_t>(value & 0xffff));
  PutLe16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Reads size bytes, most significant first down to at. A size up to 4 fits the result.
uint32_t GetLe(const std::string& bytes, size_t at, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

ZipMember ZstdMember(std::string name, const std::string& data) {
  std::string frame(ZSTD_compressBound(data.size()), '\0');
  // The buffer is sized by ZSTD_compressBound, then cut to the frame's length.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), data.data(), data.size(), 19));
  // The member is built as stored, so the CRC and uncompressed size describe the plain data. The
  // method, version, written bytes and compressed size are then set for the zstd frame.
  ZipMember m(std::move(name), data, false);
  m.method = 93;
  m.versionNeeded = 63;
  m.rawData = frame;
  m.compressedSize = static_cast<uint32_t>(frame.size());
  return m;
}

}  // namespace vorn::testing
