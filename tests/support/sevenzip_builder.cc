/*
 * Assembles a 7z archive in memory from test entries. Members with data are grouped into blocks,
 * one block for a solid layout or one per member otherwise, and each block's joined data is packed
 * with the chosen method. The header then describes the packed streams, one coder per block, every
 * member's size and CRC-32, and the file list. Entries without data become empty streams and take
 * no part in the blocks.
 */
#include "support/sevenzip_builder.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace vorn::testing {
namespace {

// A NUMBER: the count of leading one bits of the first byte says how many bytes follow.
void PutNumber(std::string* out, uint64_t value) {
  // Counts the bytes that follow the first. Value 200 is at least 128 but below 16384, so extra is
  // 1: the first byte is the 0x80 marker with no value bits left over, and 0xC8 follows. Values
  // under 128 take a single byte.
  int extra = 0;
  while (extra < 8 && value >= (uint64_t{1} << (7 * (extra + 1)))) ++extra;
  const uint8_t mask = static_cast<uint8_t>(0xff00 >> extra);
  const uint8_t high = extra == 8 ? 0 : static_cast<uint8_t>(value >> (8 * extra));
  out->push_back(static_cast<char>(mask | high));
  for (int i = 0; i < extra; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

void PutLe(std::string* out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// Packs the flags eight to a byte, with the first flag in the top bit; three flags 1, 0, 1 give
// 0xA0.
void PutBits(std::string* out, const std::vector<bool>& bits) {
  for (size_t i = 0; i < bits.size(); i += 8) {
    uint8_t byte = 0;
    for (size_t k = 0; k < 8 && i + k < bits.size(); ++k) {
      if (bits[i + k]) byte |= static_cast<uint8_t>(0x80 >> k);
    }
    out->push_back(static_cast<char>(byte));
  }
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The smallest LZMA2 dictionary byte whose size holds size bytes.
uint8_t DictionaryFor(uint64_t size) {
  // Byte d stands for 2 or 3 times 2^(d/2+11), so 0 is 4096, 1 is 6144 and 2 is 8192. A 65536-byte
  // block stops at 8, since 7 gives only 49152.
  uint8_t d = 0;
  while (d < 40 && (uint64_t{2u | (d & 1u)} << (d / 2 + 11)) < size) ++d;
  return d;
}

std::string Pack(const std::string& data, const SevenZipLayout& layout, uint8_t dictionary) {
  if (layout.method == SevenZipMethod::kCopy) return data;
  if (layout.method == SevenZipMethod::kZstd) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(n)) throw std::runtime_error("zstd");
    out.resize(n);
    return out;
  }
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // Raw LZMA2 output carries no dictionary size, so the size that the header's property byte
  // states is also the size used to encode, with LZMA_DICT_SIZE_MIN as the floor.
  options.dict_size = std::max<uint32_t>(
      LZMA_DICT_SIZE_MIN, static_cast<uint32_t>(2u | (dictionary & 1u)) << (dictionary / 2 + 11));
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string out(data.size() + data.size() / 16 + 4096, '\0');
  size_t written = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                             data.size(), reinterpret_cast<uint8_t*>(out.data()), &written,
                             out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma");
  }
  out.resize(written);
  return out;
}

}  // namespace

std::string BuildSevenZip(const std::vector<SevenZipEntry>& entries, const SevenZipLayout& layout) {
  // The blocks: each a run of members with data.
  std::vector<std::vector<const SevenZipEntry*>> blocks;
  for (const SevenZipEntry& e : entries) {
    if (e.data.empty()) continue;
    // Empty entries never start a block, so in a solid layout a folder listed between two files
    // does not split them.
    if (blocks.empty() || !layout.solid) blocks.emplace_back();
    blocks.back().push_back(&e);
  }
  std::string packed;
  std::vector<uint64_t> packSizes, blockSizes;
  std::vector<uint8_t> dictionaries;
  for (const auto& block : blocks) {
    std::string data;
    for (const SevenZipEntry* e : block) data += e->data;
    const uint8_t dictionary = layout.lzma2Dictionary.value_or(DictionaryFor(data.size()));
    const std::string bytes = Pack(data, layout, dictionary);
    packed += bytes;
    packSizes.push_back(bytes.size());
    blockSizes.push_back(data.size());
    dictionaries.push_back(dictionary);
  }

  std::string h;
  h.push_back(0x01);  // Header
  if (!blocks.empty()) {
    h.push_back(0x04);  // MainStreamsInfo
    h.push_back(0x06);  // PackInfo
    PutNumber(&h, 0);
    PutNumber(&h, packSizes.size());
    h.push_back(0x09);
    for (uint64_t size : packSizes) PutNumber(&h, size);
    h.push_back(0x00);
    h.push_back(0x07);  // UnpackInfo
    h.push_back(0x0b);
    PutNumber(&h, blocks.size());
    h.push_back(0x00);
    for (size_t b = 0; b < blocks.size(); ++b) {
      PutNumber(&h, 1);  // one coder
      switch (layout.method) {
        case SevenZipMethod::kCopy:
          h.push_back(0x01);
          h.push_back(0x00);
          break;
        case SevenZipMethod::kLzma2:
          h.push_back(0x21);
          h.push_back(0x21);
          PutNumber(&h, 1);
          h.push_back(static_cast<char>(dictionaries[b]));
          break;
        case SevenZipMethod::kZstd:
          h.push_back(0x24);
          h += std::string("\x04\xf7\x11\x01", 4);
          PutNumber(&h, 5);
          h += std::string("\x01\x05\x03\x00\x00", 5);  // version and level, as py7zr writes
          break;
      }
    }
    h.push_back(0x0c);
    for (uint64_t size : blockSizes) PutNumber(&h, size);
    h.push_back(0x00);
    h.push_back(0x08);  // SubStreamsInfo
    h.push_back(0x0d);
    for (const auto& block : blocks) PutNumber(&h, block.size());
    h.push_back(0x09);
    for (const auto& block : blocks) {
      // Only the sizes of a block's members other than its last are listed, because the last
      // follows from the block's unpacked size. A solid block of 100 and 50 bytes writes just 100.
      for (size_t i = 0; i + 1 < block.size(); ++i) PutNumber(&h, block[i]->data.size());
    }
    h.push_back(0x0a);
    h.push_back(0x01);  // all defined
    for (const auto& block : blocks) {
      // A set crc replaces the computed one, so a test can store a value that does not match the
      // data.
      for (const SevenZipEntry* e : block) PutLe(&h, e->crc.value_or(Crc(e->data)), 4);
    }
    h.push_back(0x00);
    h.push_back(0x00);
  }
  h.push_back(0x05);  // FilesInfo
  PutNumber(&h, entries.size());
  std::vector<bool> emptyStream, emptyFile;
  for (const SevenZipEntry& e : entries) {
    emptyStream.push_back(e.data.empty());
    // The empty-file flag is listed only for entries without data, and it tells an empty file
    // (true) from a folder (false).
    if (e.data.empty()) emptyFile.push_back(!e.folder);
  }
  if (!emptyFile.empty()) {
    std::string bits;
    PutBits(&bits, emptyStream);
    h.push_back(0x0e);
    PutNumber(&h, bits.size());
    h += bits;
    bits.clear();
    PutBits(&bits, emptyFile);
    h.push_back(0x0f);
    PutNumber(&h, bits.size());
    h += bits;
  }
  std::string names(1, '\0');  // not external
  for (const SevenZipEntry& e : entries) {
    // Each character becomes one UTF-16LE code unit with a zero high byte, and a zero unit ends
    // each name.
    for (char c : e.name) PutLe(&names, static_cast<uint8_t>(c), 2);
    PutLe(&names, 0, 2);
  }
  h.push_back(0x11);
  PutNumber(&h, names.size());
  h += names;
  h.push_back(0x00);
  h.push_back(0x00);

  std::string tail;
  // The header follows the packed streams directly, so its offset from the end of the start header
  // equals the packed size.
  PutLe(&tail, packed.size(), 8);
  PutLe(&tail, h.size(), 8);
  PutLe(&tail, Crc(h), 4);
  std::string archive("7z\xbc\xaf\x27\x1c\x00\x04", 8);
  PutLe(&archive, Crc(tail), 4);
  return archive + tail + packed + h;
}

}  // namespace vorn::testing
