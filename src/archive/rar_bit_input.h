// The RAR 2.0 decoder's bit input: the packed data of one member, read from the archive's bytes in
// pieces of up to 8 KiB into a buffer whose last 32 bytes are carried over to its start on every
// refill, and taken 16 bits at a time, most significant bit first.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/byte_source.h"

namespace vorn {

// How the bit input works, and what keeps it inside its buffer.
//
// The stream is a byte position p and a bit position (0-7, counted from the most significant bit
// of b[p]). Peek16 returns the next 16 bits from the three bytes b[p..p+2]; Skip(n) advances by
// n bits with additions only. Nothing is read bit by bit.
//
// The caller refills before a piece of work when p has passed a margin: before a symbol of the
// main loop when p > 8162 (a symbol with all its extra bits takes at most 58 bits, so p stays
// below 8171), at the start of a table read when p > 8167 (the table header takes 80 bits, so
// p stays below 8179), and before each symbol of a table read when p > 8187 (at most 22 bits,
// so the last peek starts at 8189). A refill copies b[8160..8191] to b[0..31] and sets
// p = p & 31, so p is below 32 afterwards and the carried bytes are still ahead of it. Every
// peek therefore lies within the 8192 bytes.
//
// Once the member's packed data is exhausted a refill reads nothing and the buffer keeps stale
// bytes, which the decoder goes on reading. dataEnd() is the true end of the packed data,
// relative to b[0]: it is the number of bytes read by the first fill, becomes bytes read + 32 on
// a refill that read something, and drops by 8160 on a refill that read nothing (going negative
// once the carried bytes are used up too). The end-of-member check and the overrun stop of the
// decoder compare p with it.
class RarBitInput {
 public:
  static constexpr uint32_t kBufferSize = 8192;
  static constexpr uint32_t kCarryOver = 32;
  static constexpr uint32_t kMainLoopMargin = 8162;
  static constexpr uint32_t kTableStartMargin = 8167;
  static constexpr uint32_t kTableSymbolMargin = 8187;
  static constexpr uint32_t kStorageSize = kBufferSize;

  RarBitInput() = default;
  // storage: kStorageSize bytes, zeroed, that outlive this object.
  explicit RarBitInput(uint8_t* storage) : buffer_(storage) {}

  // Starts a member whose packed data begins at offset in archive: p = 0, bit = 0, and up to
  // 8192 bytes of the data in the buffer.
  void FirstFill(ByteSource* archive, uint64_t offset, uint32_t packedSize) {
    archive_ = archive;
    offset_ = offset;
    packedLeft_ = packedSize;
    pos_ = 0;
    bit_ = 0;
    const uint32_t want = packedLeft_ < kBufferSize ? packedLeft_ : kBufferSize;
    const uint32_t got = ReadPacked(buffer_, want);
    packedLeft_ -= got;
    dataEnd_ = static_cast<int32_t>(got);
  }

  void Refill() {
    std::memcpy(buffer_, buffer_ + kBufferSize - kCarryOver, kCarryOver);
    pos_ &= kCarryOver - 1;
    const uint32_t room = kBufferSize - kCarryOver;
    const uint32_t want = packedLeft_ < room ? packedLeft_ : room;
    const uint32_t got = ReadPacked(buffer_ + kCarryOver, want);
    packedLeft_ -= got;
    if (got > 0) {
      dataEnd_ = static_cast<int32_t>(got + kCarryOver);
    } else if (dataEnd_ > -static_cast<int32_t>(kBufferSize)) {
      dataEnd_ -= static_cast<int32_t>(room);  // bounded below, so it never wraps
    }
  }

  // The next 16 bits of the stream.
  uint32_t Peek16() const {
    const uint8_t* b = buffer_ + pos_;
    const uint32_t word = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    return (word >> (8 - bit_)) & 0xFFFF;
  }

  void Skip(uint32_t bits) {
    bit_ += bits;
    pos_ += bit_ >> 3;
    bit_ &= 7;
  }

  // An n-bit number (n <= 16), most significant bit first.
  uint32_t ReadBits(uint32_t bits) {
    const uint32_t value = Peek16() >> (16 - bits);
    Skip(bits);
    return value;
  }

  uint32_t pos() const { return pos_; }
  uint32_t bit() const { return bit_; }
  int32_t dataEnd() const { return dataEnd_; }

 private:
  // Reads up to want bytes of the packed data into dest and returns how many arrived.
  uint32_t ReadPacked(uint8_t* dest, uint32_t want) {
    if (want == 0 || archive_ == nullptr) return 0;
    const size_t got = archive_->ReadAt(offset_, dest, want);
    offset_ += got;
    return static_cast<uint32_t>(got);
  }

  uint32_t pos_ = 0;
  uint32_t bit_ = 0;
  int32_t dataEnd_ = 0;
  uint32_t packedLeft_ = 0;
  ByteSource* archive_ = nullptr;
  uint64_t offset_ = 0;  // of the next packed byte to read
  uint8_t* buffer_ = nullptr;
};

}  // namespace vorn
