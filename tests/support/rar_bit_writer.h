// Test support: RAR 2.0 packed streams written bit by bit, and small RAR archives assembled
// from hand-made headers, for the cases that no real archive shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::testing {

// Bits, most significant first, into bytes; the last byte is padded with zero bits.
class RarBitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (bitCount_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<char>(0x80 >> (bitCount_ % 8));
      ++bitCount_;
    }
  }
  size_t bitCount() const { return bitCount_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t bitCount_ = 0;
};

// The canonical codes of a list of code lengths: shorter codes first, equal lengths in symbol
// order, as a RAR 2.0 decoder expects them.
struct CanonicalCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;

  explicit CanonicalCode(std::vector<uint8_t> codeLengths) : lengths(std::move(codeLengths)) {
    codes.assign(lengths.size(), 0);
    uint32_t code = 0;
    for (int l = 1; l < 16; ++l) {
      for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] == l) codes[s] = code++;
      }
      code <<= 1;
    }
  }
  void Write(RarBitWriter& out, uint32_t symbol) const { out.Bits(codes[symbol], lengths[symbol]); }
};

// One item of a table read in the code-length alphabet: a length (0-15, written as the delta
// against the previous length, which the helpers below take as 0) or a run (16, 17, 18) with the
// number of entries it covers.
struct LengthItem {
  int symbol;
  int run = 0;
};

// Writes a table read: the two flag bits (audio, keep previous lengths; always clear here), in
// audio mode the channel count, the 19 code-length-alphabet lengths (every symbol 5 bits), then
// the items.
inline void WriteTableRead(RarBitWriter& out, bool audio, int channels,
                           const std::vector<LengthItem>& items) {
  out.Bits(audio ? 1 : 0, 1);  // audio mode
  out.Bits(0, 1);              // previous lengths cleared
  if (audio) out.Bits(channels - 1, 2);
  for (int i = 0; i < 19; ++i)
    out.Bits(5, 4);  // code-length alphabet: 19 codes of 5 bits
  for (const LengthItem& item : items) {
    out.Bits(item.symbol, 5);  // uniform 5-bit codes: the code is the symbol
    if (item.symbol == 16) out.Bits(item.run - 3, 2);
    if (item.symbol == 17) out.Bits(item.run - 3, 3);
    if (item.symbol == 18) out.Bits(item.run - 11, 7);
  }
}

// Every entry of a list as a plain length item.
inline std::vector<LengthItem> PlainLengths(const std::vector<uint8_t>& lengths) {
  std::vector<LengthItem> items;
  for (uint8_t l : lengths)
    items.push_back({l});
  return items;
}

// The uniform LZ tables most tests use: every main symbol 9 bits (so its code is its value),
// every distance slot 6 bits, every repeat-length slot 5 bits.
inline std::vector<uint8_t> UniformLzLengths() {
  std::vector<uint8_t> lengths(298 + 48 + 28, 5);
  for (size_t i = 0; i < 298 + 48; ++i)
    lengths[i] = i < 298 ? 9 : 6;
  return lengths;
}
inline void WriteUniformLzTables(RarBitWriter& out) {
  WriteTableRead(out, false, 0, PlainLengths(UniformLzLengths()));
}

// A RAR 2.x archive assembled from headers.
struct RarMemberSpec {
  std::string name;
  std::string data;  // the packed data as stored
  uint32_t unpackedSize = 0;
  uint8_t version = 20;
  uint8_t method = 0x30;
  uint16_t flags = 0x8000;
  uint32_t crc = 0;
  int nameSize = -1;  // the name size field; -1: the name's length
};

inline void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The marker and a main header of headerSize bytes (its bytes after the 13 read are zeros).
inline std::string RarStart(uint16_t mainFlags, uint16_t headerSize = 13) {
  std::string s("Rar!\x1a\x07\x00", 7);
  Put16(s, 0);        // header CRC (not checked)
  s.push_back(0x73);  // main header type
  Put16(s, mainFlags);
  Put16(s, headerSize);
  Put16(s, 0);
  Put32(s, 0);
  if (headerSize > 13) s.append(headerSize - 13, '\0');
  return s;
}

// A file header (block type 0x74) followed by the member's data.
inline std::string RarFileBlock(const RarMemberSpec& m) {
  const uint32_t nameSize = m.nameSize < 0 ? static_cast<uint32_t>(m.name.size()) : m.nameSize;
  std::string s;
  Put16(s, 0);  // header CRC
  s.push_back(0x74);
  Put16(s, m.flags);
  Put16(s, 32 + static_cast<uint32_t>(m.name.size()));  // header size
  Put32(s, static_cast<uint32_t>(m.data.size()));       // packed size
  Put32(s, m.unpackedSize);
  s.push_back(2);  // host OS
  Put32(s, m.crc);
  Put32(s, 0);  // file time
  s.push_back(static_cast<char>(m.version));
  s.push_back(static_cast<char>(m.method));
  Put16(s, nameSize);
  Put32(s, 0x20);  // attributes
  return s + m.name + m.data;
}

// A sub-block (type 0x77) of 7 header bytes and no data.
inline std::string RarSubBlock() {
  std::string s;
  Put16(s, 0);
  s.push_back(0x77);
  Put16(s, 0);
  Put16(s, 7);
  return s;
}

}  // namespace vorn::testing
