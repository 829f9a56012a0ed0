// Streams of unpacked bytes for the members of 7z and ZIP archives: a member's packed bytes
// come from a range of the archive, go through one codec (stored, LZMA, LZMA2, Deflate, BZip2 or
// zstd) and then through the branch and delta filters its writer chose, and leave as the member's
// bytes. Every stream pulls from the one below it, so that the wanted member can be decoded
// straight into the image buffer and the members before it in a solid block pass through a
// small buffer. The codecs are the libraries made for them (liblzma, libzstd, libbz2, and zlib
// through the run-time binding); the readers print nothing, and neither do the streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "core/zlib_functions.h"

namespace vorn {

// Why a stream gave fewer bytes than it should.
enum class StreamFault {
  kNone,
  kTruncated,    // the packed bytes ran out, or could not be read, before the stream ended
  kDamaged,      // the decoder found the packed bytes invalid
  kUnsupported,  // the codec's settings are beyond what is decoded (a window above 1 GiB)
  kNoMemory,
};

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to size bytes into into and returns how many came: fewer only at the end of the
  // stream or on a fault, which fault() then tells.
  virtual size_t Read(uint8_t* into, size_t size) = 0;
  StreamFault fault() const { return fault_; }
  // How many bytes the stream holds at most, where it knows; a reader above sizes its buffer by
  // it (a packed header of a hundred bytes needs no 128 KiB).
  virtual uint64_t Bound() const { return UINT64_MAX; }

 protected:
  StreamFault fault_ = StreamFault::kNone;
};

// length bytes of source from offset; the caller has checked that they lie within it (a short
// read is kTruncated).
std::unique_ptr<ByteStream> RangeStream(ByteSource& source, uint64_t offset, uint64_t length);

enum class Codec { kCopy, kLzma, kLzma2, kDeflate, kBzip2, kZstd };

// The filters that follow the codec. Each keeps the length of the data; branch filters take an
// optional start offset, the delta filter its distance (1 to 256).
enum class FilterKind { kX86, kPowerPc, kIa64, kArm, kArmThumb, kSparc, kArm64, kDelta };
struct FilterStep {
  FilterKind kind = FilterKind::kX86;
  uint32_t value = 0;  // the start offset, or the delta distance
};

// What a decoder chain is made of.
struct DecoderPlan {
  Codec codec = Codec::kCopy;
  // As the archive stores them: LZMA's five bytes (the lc/lp/pb byte, then the dictionary size,
  // little-endian), LZMA2's one dictionary byte; the others take none.
  std::vector<uint8_t> properties;
  std::vector<FilterStep> filters;  // in the order they are undone, after the codec
  uint64_t unpackedSize = 0;        // what the codec produces, and so the whole chain
};

// The largest window a codec may ask for; a larger one is kUnsupported.
inline constexpr uint64_t kMaxDecoderWindow = uint64_t{1} << 30;

// The chain plan asks for over the packed bytes in input; nullptr with *fault set when the settings
// are invalid (kDamaged), beyond what is decoded (kUnsupported), or memory runs out. A
// decoder's window is never larger than plan.unpackedSize (no distance can reach further back),
// so a stream that asks for a huge dictionary costs no more than its data. The chain ends after
// exactly plan.unpackedSize bytes; a stream that ends before is kDamaged (kTruncated when its
// packed bytes ran out). Deflate needs zlib's binding.
std::unique_ptr<ByteStream> MakeDecoderChain(const DecoderPlan& plan,
                                             std::unique_ptr<ByteStream> input,
                                             const ZlibFunctions& zlib, StreamFault* fault);

// Reads and drops count bytes of stream; false when it ends first.
bool SkipBytes(ByteStream& stream, uint64_t count);

// Reads exactly size bytes; false when the stream ends first.
bool ReadFull(ByteStream& stream, uint8_t* into, size_t size);

}  // namespace vorn
