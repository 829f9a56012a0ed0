// Gzip files inflated member by member through the zlib binding.
#include "walk/gzip_members.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/byte_source.h"
#include "core/run_context.h"
#include "ident/identify.h"

namespace vorn {
namespace {

// Window bits that make zlib read the gzip header and check the trailer's CRC-32 and length
// itself, for one member.
constexpr int kGzipWindowBits = MAX_WBITS + 16;

class GzipMemberReader {
 public:
  GzipMemberReader(RunContext& ctx, ByteSource& file)
      : ctx_(ctx), file_(file), input_(kGzipReadPiece) {}
  ~GzipMemberReader() {
    if (started_) ctx_.zlib.inflateEnd(&stream_);
  }
  GzipMemberReader(const GzipMemberReader&) = delete;
  GzipMemberReader& operator=(const GzipMemberReader&) = delete;

  GzipVerdict ReadAll(uint32_t* length) {
    if (ctx_.imageBuffer.data() == nullptr && !EnsureCapacity(ctx_, 0)) {
      return GzipVerdict::kNoBuffer;
    }
    for (;;) {
      if (!StartMember()) return GzipVerdict::kDamaged;
      const GzipVerdict verdict = InflateMember();
      if (verdict != GzipVerdict::kImage) return verdict;
      switch (WhatFollows()) {
        case Tail::kEnd:
          *length = produced_;
          return GzipVerdict::kImage;
        case Tail::kGarbage:
          return GzipVerdict::kDamaged;
        case Tail::kMember:
          break;
      }
    }
  }

 private:
  // Reads the next piece of the file once the last is used up. False when nothing is left.
  bool Fill() {
    if (stream_.avail_in > 0) return true;
    const size_t got = file_.ReadAt(offset_, input_.data(), input_.size());
    offset_ += got;
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(got);
    return got > 0;
  }

  // A fresh inflate stream for the next member, taking the input where the last member ended.
  bool StartMember() {
    Bytef* const in = stream_.next_in;
    const uInt available = stream_.avail_in;
    if (started_) ctx_.zlib.inflateEnd(&stream_);
    stream_ = z_stream{};
    started_ = ctx_.zlib.inflateInit2_(&stream_, kGzipWindowBits, ZLIB_VERSION,
                                       static_cast<int>(sizeof(z_stream))) == Z_OK;
    stream_.next_in = in;
    stream_.avail_in = available;
    return started_;
  }

  // The buffer's room for the image: all of it, but never past the largest image.
  uint32_t Limit() const { return std::min(ctx_.imageBuffer.capacity(), kMaxImageSize); }

  GzipVerdict InflateMember() {
    for (;;) {
      const bool more = Fill();
      const uint32_t room = Limit() - produced_;
      stream_.next_out = ctx_.imageBuffer.data() + produced_;
      stream_.avail_out = room;
      const int result = ctx_.zlib.inflate(&stream_, Z_NO_FLUSH);
      produced_ += room - stream_.avail_out;
      if (result == Z_STREAM_END) return GzipVerdict::kImage;
      if (result == Z_OK) continue;
      if (result != Z_BUF_ERROR) return GzipVerdict::kDamaged;
      // Nothing could be done: the room is full, or the input ended inside the member.
      if (stream_.avail_out > 0 || !more) return GzipVerdict::kDamaged;
      if (Limit() == kMaxImageSize) return GzipVerdict::kTooLarge;
      const uint64_t grown = std::max<uint64_t>(uint64_t{Limit()} * 2, kInitialImageCapacity);
      if (!EnsureCapacity(ctx_, static_cast<uint32_t>(std::min<uint64_t>(grown, kMaxImageSize)),
                          produced_)) {
        return GzipVerdict::kNoBuffer;
      }
    }
  }

  // What the file holds after a member: nothing, or only zeros (padding, which gzip passes over
  // too); another member, from the byte (not zero) left first in the input; or zeros and then
  // something else, which gzip calls trailing garbage.
  enum class Tail { kEnd, kMember, kGarbage };
  Tail WhatFollows() {
    if (!Fill()) return Tail::kEnd;
    if (*stream_.next_in != 0) return Tail::kMember;
    do {
      const Bytef* const begin = stream_.next_in;
      const Bytef* const end = begin + stream_.avail_in;
      if (std::find_if(begin, end, [](Bytef b) { return b != 0; }) != end) {
        return Tail::kGarbage;
      }
      stream_.avail_in = 0;
    } while (Fill());
    return Tail::kEnd;
  }

  RunContext& ctx_;
  ByteSource& file_;
  std::vector<Bytef> input_;
  uint64_t offset_ = 0;  // of the next piece
  z_stream stream_{};
  bool started_ = false;
  uint32_t produced_ = 0;
};

}  // namespace

GzipVerdict InflateGzipMembers(RunContext& ctx, ByteSource& file, uint32_t* length) {
  return GzipMemberReader(ctx, file).ReadAll(length);
}

bool MayHoldSeveralMembers(ByteSource& file) {
  const uint64_t size = file.Size();
  std::vector<uint8_t> piece(kGzipReadPiece);
  // Pieces overlap by three bytes, so that a header across two is seen whole in the second.
  for (uint64_t at = 1; at + 4 <= size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at));
    if (file.ReadAt(at, piece.data(), want) != want) return true;
    const uint8_t* const last = piece.data() + want - 3;  // the last place a header can start
    for (const uint8_t* p = piece.data(); p < last; ++p) {
      p = static_cast<const uint8_t*>(std::memchr(p, 0x1f, static_cast<size_t>(last - p)));
      if (p == nullptr) break;
      if (p[1] == 0x8b && p[2] == Z_DEFLATED && (p[3] & 0xe0) == 0) return true;
    }
    at += want - 3;
  }
  return false;
}

}  // namespace vorn
