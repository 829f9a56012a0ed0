// The codec streams. Each decoder keeps an input buffer that it refills from the stream below
// and writes straight into the caller's memory; none keeps more than its codec's window and that
// buffer.
//
// The branch and delta filters are liblzma's, which runs them only in a chain that ends in
// LZMA1 or LZMA2. After LZMA and LZMA2 they join that codec's own chain; after any other codec
// (or none) the codec's output is framed as LZMA2 chunks of stored data (a three-byte head: 0x01
// for the first chunk, which resets the dictionary, 0x02 for the next ones, then the chunk's
// length less one, big-endian, at most 64 KiB; and a zero byte at the end) and handed to a
// chain of the filters and LZMA2 with the smallest dictionary, which only copies them.
#include "archive/codec_streams.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/byte_loads.h"

namespace vorn {
namespace {

constexpr size_t kDecoderInput = size_t{128} << 10;
// zstd's own limit on a frame's window unless told otherwise (128 MiB); every zstd writer keeps
// within it by default.
constexpr int kZstdDefaultWindowLog = 27;

std::unique_ptr<uint8_t[]> NewBytes(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

class Range final : public ByteStream {
 public:
  Range(ByteSource& source, uint64_t offset, uint64_t length)
      : source_(source), offset_(offset), left_(length) {}
  size_t Read(uint8_t* into, size_t size) override {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (want == 0) return 0;
    const size_t got = source_.ReadAt(offset_, into, want);
    offset_ += got;
    left_ -= got;
    if (got < want) fault_ = StreamFault::kTruncated;
    return got;
  }
  uint64_t Bound() const override { return left_; }

 private:
  ByteSource& source_;
  uint64_t offset_;
  uint64_t left_;
};

// The packed bytes a decoder reads: a buffer refilled from the stream below.
class Input {
 public:
  explicit Input(std::unique_ptr<ByteStream> below) : below_(std::move(below)) {}
  bool Allocate() {
    capacity_ = static_cast<size_t>(std::clamp<uint64_t>(below_->Bound(), 1, kDecoderInput));
    buffer_ = NewBytes(capacity_);
    return buffer_ != nullptr;
  }
  // Refills the buffer when it is empty; false when the stream below has ended.
  bool Fill() {
    if (next_ < end_) return true;
    if (ended_) return false;
    next_ = buffer_.get();
    end_ = next_ + below_->Read(buffer_.get(), capacity_);
    if (next_ == end_) ended_ = true;
    return next_ < end_;
  }
  // Reads up to size bytes past the buffer, straight from the stream below (for a decoder that
  // only copies, which needs no buffer).
  size_t ReadThrough(uint8_t* into, size_t size) {
    size_t done = 0;
    while (done < size) {
      const size_t got = below_->Read(into + done, size - done);
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  const uint8_t* next() const { return next_; }
  size_t available() const { return static_cast<size_t>(end_ - next_); }
  void Consume(size_t n) { next_ += n; }
  // The fault of a decoder that stopped short: the stream below's when it failed (a file cut
  // short), else otherwise (the decoder's own finding: packed bytes that end too soon are
  // damaged data, as the archive says how many there are).
  StreamFault ShortFault(StreamFault otherwise) const {
    return below_->fault() != StreamFault::kNone ? below_->fault() : otherwise;
  }

 private:
  std::unique_ptr<ByteStream> below_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool ended_ = false;
};

// What every decoder shares: its input, the count of bytes still to come, and the rule that a
// fault ends the stream.
class Decoder : public ByteStream {
 public:
  Decoder(std::unique_ptr<ByteStream> input, uint64_t size)
      : input_(std::move(input)), left_(size) {}

  size_t Read(uint8_t* into, size_t size) override {
    if (fault_ != StreamFault::kNone) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (want == 0) return 0;
    const size_t got = Decode(into, want);
    left_ -= got;
    return got;
  }

 protected:
  // Writes up to want bytes (want > 0); fewer only when the stream cannot go on, with fault_ set.
  virtual size_t Decode(uint8_t* into, size_t want) = 0;

  Input input_;
  uint64_t left_;
};

class CopyDecoder final : public Decoder {
 public:
  using Decoder::Decoder;

 protected:
  size_t Decode(uint8_t* into, size_t want) override {
    const size_t done = input_.ReadThrough(into, want);
    if (done < want) fault_ = input_.ShortFault(StreamFault::kDamaged);
    return done;
  }
};

// LZMA1 and LZMA2, with the filters that follow them, through liblzma's raw decoder.
class LzmaDecoder final : public Decoder {
 public:
  LzmaDecoder(std::unique_ptr<ByteStream> input, uint64_t size) : Decoder(std::move(input), size) {}
  ~LzmaDecoder() override { lzma_end(&stream_); }

  StreamFault Start(const lzma_filter* filters) {
    if (!input_.Allocate()) return StreamFault::kNoMemory;
    switch (lzma_raw_decoder(&stream_, filters)) {
      case LZMA_OK:
        return StreamFault::kNone;
      case LZMA_MEM_ERROR:
        return StreamFault::kNoMemory;
      default:
        return StreamFault::kUnsupported;  // settings liblzma does not take, lc + lp > 4 say
    }
  }

 protected:
  size_t Decode(uint8_t* into, size_t want) override {
    stream_.next_out = into;
    stream_.avail_out = want;
    while (stream_.avail_out > 0) {
      const bool more = input_.Fill();
      stream_.next_in = input_.next();
      stream_.avail_in = input_.available();
      const lzma_ret ret = lzma_code(&stream_, more ? LZMA_RUN : LZMA_FINISH);
      input_.Consume(input_.available() - stream_.avail_in);
      // liblzma answers a call that can make no progress with LZMA_BUF_ERROR, which ends this.
      if (ret == LZMA_OK) continue;
      if (ret == LZMA_STREAM_END && stream_.avail_out == 0) break;
      if (ret == LZMA_MEM_ERROR) {
        fault_ = StreamFault::kNoMemory;
      } else if (ret == LZMA_BUF_ERROR) {
        fault_ = input_.ShortFault(StreamFault::kDamaged);
      } else {
        fault_ = StreamFault::kDamaged;  // the end came early, or the data is invalid
      }
      break;
    }
    return want - stream_.avail_out;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class InflateDecoder final : public Decoder {
 public:
  InflateDecoder(std::unique_ptr<ByteStream> input, uint64_t size, const ZlibFunctions& zlib)
      : Decoder(std::move(input), size), zlib_(zlib) {}
  ~InflateDecoder() override {
    if (started_) zlib_.inflateEnd(&stream_);
  }

  StreamFault Start() {
    if (!input_.Allocate()) return StreamFault::kNoMemory;
    if (zlib_.inflateInit2_(&stream_, -MAX_WBITS, "1.1.3", sizeof(z_stream)) != Z_OK) {
      return StreamFault::kNoMemory;
    }
    started_ = true;
    return StreamFault::kNone;
  }

 protected:
  size_t Decode(uint8_t* into, size_t want) override {
    stream_.next_out = into;
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(want, 1u << 30));
    const uInt asked = stream_.avail_out;
    while (stream_.avail_out > 0) {
      if (!input_.Fill()) {
        fault_ = input_.ShortFault(StreamFault::kDamaged);
        break;
      }
      stream_.next_in = const_cast<Bytef*>(input_.next());
      stream_.avail_in = static_cast<uInt>(input_.available());
      const int ret = zlib_.inflate(&stream_, Z_NO_FLUSH);
      input_.Consume(input_.available() - stream_.avail_in);
      if (ret == Z_OK || ret == Z_BUF_ERROR) continue;  // more input wanted
      if (ret == Z_STREAM_END && stream_.avail_out == 0) break;
      fault_ = ret == Z_MEM_ERROR ? StreamFault::kNoMemory : StreamFault::kDamaged;
      break;
    }
    return asked - stream_.avail_out;
  }

 private:
  const ZlibFunctions& zlib_;
  z_stream stream_{};
  bool started_ = false;
};

// BZip2, where one stream may follow another.
class Bzip2Decoder final : public Decoder {
 public:
  using Decoder::Decoder;
  ~Bzip2Decoder() override {
    if (started_) BZ2_bzDecompressEnd(&stream_);
  }

  StreamFault Start() {
    if (!input_.Allocate()) return StreamFault::kNoMemory;
    return Restart();
  }

 protected:
  size_t Decode(uint8_t* into, size_t want) override {
    stream_.next_out = reinterpret_cast<char*>(into);
    stream_.avail_out = static_cast<unsigned>(std::min<size_t>(want, 1u << 30));
    const unsigned asked = stream_.avail_out;
    while (stream_.avail_out > 0) {
      if (!input_.Fill()) {
        fault_ = input_.ShortFault(StreamFault::kDamaged);
        break;
      }
      stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.next()));
      stream_.avail_in = static_cast<unsigned>(input_.available());
      const int ret = BZ2_bzDecompress(&stream_);
      input_.Consume(input_.available() - stream_.avail_in);
      if (ret == BZ_OK) continue;
      if (ret == BZ_STREAM_END && stream_.avail_out == 0) break;
      if (ret == BZ_STREAM_END) {
        // More data to come: the next stream.
        if ((fault_ = Restart()) == StreamFault::kNone) continue;
      } else {
        fault_ = ret == BZ_MEM_ERROR ? StreamFault::kNoMemory : StreamFault::kDamaged;
      }
      break;
    }
    return asked - stream_.avail_out;
  }

 private:
  StreamFault Restart() {
    if (started_) BZ2_bzDecompressEnd(&stream_);
    started_ = false;
    char* const out = stream_.next_out;
    const unsigned outLeft = stream_.avail_out;
    stream_ = bz_stream{};
    stream_.next_out = out;
    stream_.avail_out = outLeft;
    const int ret = BZ2_bzDecompressInit(&stream_, 0, 0);
    if (ret != BZ_OK) return ret == BZ_MEM_ERROR ? StreamFault::kNoMemory : StreamFault::kDamaged;
    started_ = true;
    return StreamFault::kNone;
  }

  bz_stream stream_{};
  bool started_ = false;
};

// zstd, frame after frame. zstd frames state their window; one above the larger of the block's
// size and zstd's default limit is refused, and none above 1 GiB is taken.
class ZstdDecoder final : public Decoder {
 public:
  using Decoder::Decoder;
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

  StreamFault Start(uint64_t blockSize) {
    if (!input_.Allocate() || (context_ = ZSTD_createDCtx()) == nullptr) {
      return StreamFault::kNoMemory;
    }
    int log = kZstdDefaultWindowLog;
    while (log < 30 && (uint64_t{1} << log) < blockSize) ++log;
    if (ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, log))) {
      return StreamFault::kNoMemory;
    }
    return StreamFault::kNone;
  }

 protected:
  size_t Decode(uint8_t* into, size_t want) override {
    ZSTD_outBuffer out{into, want, 0};
    while (out.pos < out.size) {
      if (!input_.Fill()) {
        fault_ = input_.ShortFault(StreamFault::kDamaged);
        break;
      }
      ZSTD_inBuffer in{input_.next(), input_.available(), 0};
      const size_t ret = ZSTD_decompressStream(context_, &out, &in);
      input_.Consume(in.pos);
      if (!ZSTD_isError(ret)) continue;
      switch (ZSTD_getErrorCode(ret)) {
        case ZSTD_error_frameParameter_windowTooLarge:
          fault_ = StreamFault::kUnsupported;
          break;
        case ZSTD_error_memory_allocation:
          fault_ = StreamFault::kNoMemory;
          break;
        default:
          fault_ = StreamFault::kDamaged;
      }
      break;
    }
    return out.pos;
  }

 private:
  ZSTD_DCtx* context_ = nullptr;
};

// The bytes of the stream below as LZMA2 chunks of stored data, for liblzma's filters.
class StoredLzma2Chunks final : public ByteStream {
 public:
  explicit StoredLzma2Chunks(std::unique_ptr<ByteStream> below) : below_(std::move(below)) {}
  bool Allocate() {
    chunk_ = NewBytes(kChunkData + 3);
    return chunk_ != nullptr;
  }

  size_t Read(uint8_t* into, size_t size) override {
    size_t done = 0;
    while (done < size) {
      if (next_ == end_) {
        if (finished_) break;
        NextChunk();
      }
      const size_t n = std::min(size - done, end_ - next_);
      std::memcpy(into + done, chunk_.get() + next_, n);
      next_ += n;
      done += n;
    }
    return done;
  }

 private:
  static constexpr size_t kChunkData = size_t{64} << 10;

  void NextChunk() {
    uint8_t* const head = chunk_.get();
    size_t got = 0;
    while (got < kChunkData) {
      const size_t n = below_->Read(head + 3 + got, kChunkData - got);
      if (n == 0) break;
      got += n;
    }
    next_ = 0;
    if (got == 0) {
      // The end marker. A stream below that stopped short leaves the chain short, which the
      // chain reports as damage; the fault below is the truer reason.
      head[0] = 0;
      end_ = 1;
      finished_ = true;
      if (below_->fault() != StreamFault::kNone) fault_ = below_->fault();
      return;
    }
    head[0] = first_ ? 0x01 : 0x02;
    head[1] = static_cast<uint8_t>((got - 1) >> 8);
    head[2] = static_cast<uint8_t>(got - 1);
    first_ = false;
    end_ = got + 3;
  }

  std::unique_ptr<ByteStream> below_;
  std::unique_ptr<uint8_t[]> chunk_;
  size_t next_ = 0;
  size_t end_ = 0;
  bool first_ = true;
  bool finished_ = false;
};

// A filter chain over stored LZMA2 chunks reports the fault of the codec below it when that
// codec stopped short.
class FilteredStream final : public ByteStream {
 public:
  FilteredStream(std::unique_ptr<LzmaDecoder> chain, const StoredLzma2Chunks* chunks)
      : chain_(std::move(chain)), chunks_(chunks) {}
  size_t Read(uint8_t* into, size_t size) override {
    const size_t got = chain_->Read(into, size);
    if (chain_->fault() != StreamFault::kNone) {
      fault_ = chunks_->fault() != StreamFault::kNone ? chunks_->fault() : chain_->fault();
    }
    return got;
  }

 private:
  std::unique_ptr<LzmaDecoder> chain_;
  const StoredLzma2Chunks* chunks_;  // owned by the chain
};

// The dictionary a stream of size bytes needs at most, from the size its writer asked for.
uint64_t BoundedWindow(uint64_t asked, uint64_t size) {
  return std::max<uint64_t>(std::min(asked, size), LZMA_DICT_SIZE_MIN);
}

// The liblzma filters for plan's filters, in liblzma's order (the order of encoding: the last
// one undone first), before the codec's entry at the end.
struct LzmaChain {
  lzma_filter filters[LZMA_FILTERS_MAX + 1];
  lzma_options_bcj branch[LZMA_FILTERS_MAX];
  lzma_options_delta delta[LZMA_FILTERS_MAX];
  lzma_options_lzma codec;
  size_t count = 0;
};

bool AddFilters(const std::vector<FilterStep>& steps, LzmaChain* chain) {
  // liblzma takes at most four filters, the codec among them.
  if (steps.size() + 1 > LZMA_FILTERS_MAX) return false;
  for (size_t i = steps.size(); i-- > 0;) {
    const FilterStep& f = steps[i];
    lzma_filter& out = chain->filters[chain->count];
    static constexpr lzma_vli kBranchIds[] = {LZMA_FILTER_X86,   LZMA_FILTER_POWERPC,
                                              LZMA_FILTER_IA64,  LZMA_FILTER_ARM,
                                              LZMA_FILTER_ARMTHUMB, LZMA_FILTER_SPARC,
                                              LZMA_FILTER_ARM64};
    if (f.kind == FilterKind::kDelta) {
      if (f.value < LZMA_DELTA_DIST_MIN || f.value > LZMA_DELTA_DIST_MAX) return false;
      chain->delta[chain->count] = lzma_options_delta{};
      chain->delta[chain->count].type = LZMA_DELTA_TYPE_BYTE;
      chain->delta[chain->count].dist = f.value;
      out = {LZMA_FILTER_DELTA, &chain->delta[chain->count]};
    } else {
      chain->branch[chain->count] = lzma_options_bcj{};
      chain->branch[chain->count].start_offset = f.value;
      out = {kBranchIds[static_cast<int>(f.kind)], &chain->branch[chain->count]};
    }
    chain->count += 1;
  }
  return true;
}

std::unique_ptr<ByteStream> Fail(StreamFault* fault, StreamFault why) {
  *fault = why;
  return nullptr;
}

// LZMA or LZMA2 (lzma2: the codec is LZMA2) with plan's filters.
std::unique_ptr<ByteStream> MakeLzmaChain(const DecoderPlan& plan, bool lzma2,
                                          std::unique_ptr<ByteStream> input, StreamFault* fault) {
  LzmaChain chain;
  if (!AddFilters(plan.filters, &chain)) return Fail(fault, StreamFault::kUnsupported);
  lzma_options_lzma& o = chain.codec;
  lzma_lzma_preset(&o, 0);
  const std::vector<uint8_t>& p = plan.properties;
  uint64_t asked = 0;
  if (lzma2) {
    // One byte: the dictionary is 2 or 3 (bit 0) times a power of two, 40 meaning 4 GiB - 1.
    if (p.size() != 1 || p[0] > 40) return Fail(fault, StreamFault::kDamaged);
    asked = p[0] == 40 ? 0xffffffffu : uint64_t{2u | (p[0] & 1u)} << (p[0] / 2 + 11);
  } else {
    // lc + lp * 9 + pb * 45, then the dictionary size.
    if (p.size() != 5 || p[0] >= 9 * 5 * 5) return Fail(fault, StreamFault::kDamaged);
    o.lc = p[0] % 9;
    o.lp = (p[0] / 9) % 5;
    o.pb = p[0] / 45;
    asked = LoadLe32(p.data() + 1);
    // 7z's LZMA streams end by their size, some with the end marker after it too.
    o.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    o.ext_size_low = static_cast<uint32_t>(plan.unpackedSize);
    o.ext_size_high = static_cast<uint32_t>(plan.unpackedSize >> 32);
  }
  const uint64_t window = BoundedWindow(asked, plan.unpackedSize);
  if (window > kMaxDecoderWindow) return Fail(fault, StreamFault::kUnsupported);
  o.dict_size = static_cast<uint32_t>(window);
  chain.filters[chain.count++] = {lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1EXT, &o};
  chain.filters[chain.count] = {LZMA_VLI_UNKNOWN, nullptr};

  auto decoder = std::make_unique<LzmaDecoder>(std::move(input), plan.unpackedSize);
  if ((*fault = decoder->Start(chain.filters)) != StreamFault::kNone) return nullptr;
  return decoder;
}

// The codec alone.
std::unique_ptr<ByteStream> MakeCodec(const DecoderPlan& plan, std::unique_ptr<ByteStream> input,
                                      const ZlibFunctions& zlib, StreamFault* fault) {
  const uint64_t size = plan.unpackedSize;
  switch (plan.codec) {
    case Codec::kCopy:
      return std::make_unique<CopyDecoder>(std::move(input), size);
    case Codec::kLzma:
    case Codec::kLzma2: {
      DecoderPlan codecOnly = plan;
      codecOnly.filters.clear();
      return MakeLzmaChain(codecOnly, plan.codec == Codec::kLzma2, std::move(input), fault);
    }
    case Codec::kDeflate: {
      if (!zlib.present()) return Fail(fault, StreamFault::kUnsupported);
      auto d = std::make_unique<InflateDecoder>(std::move(input), size, zlib);
      if ((*fault = d->Start()) != StreamFault::kNone) return nullptr;
      return d;
    }
    case Codec::kBzip2: {
      auto d = std::make_unique<Bzip2Decoder>(std::move(input), size);
      if ((*fault = d->Start()) != StreamFault::kNone) return nullptr;
      return d;
    }
    case Codec::kZstd: {
      auto d = std::make_unique<ZstdDecoder>(std::move(input), size);
      if ((*fault = d->Start(size)) != StreamFault::kNone) return nullptr;
      return d;
    }
  }
  return Fail(fault, StreamFault::kUnsupported);
}

}  // namespace

std::unique_ptr<ByteStream> RangeStream(ByteSource& source, uint64_t offset, uint64_t length) {
  return std::make_unique<Range>(source, offset, length);
}

std::unique_ptr<ByteStream> MakeDecoderChain(const DecoderPlan& plan,
                                             std::unique_ptr<ByteStream> input,
                                             const ZlibFunctions& zlib, StreamFault* fault) {
  *fault = StreamFault::kNone;
  if (plan.codec == Codec::kLzma || plan.codec == Codec::kLzma2) {
    return MakeLzmaChain(plan, plan.codec == Codec::kLzma2, std::move(input), fault);
  }
  std::unique_ptr<ByteStream> codec = MakeCodec(plan, std::move(input), zlib, fault);
  if (codec == nullptr || plan.filters.empty()) return codec;

  auto chunks = std::make_unique<StoredLzma2Chunks>(std::move(codec));
  if (!chunks->Allocate()) return Fail(fault, StreamFault::kNoMemory);
  const StoredLzma2Chunks* chunksSeen = chunks.get();
  DecoderPlan stored;
  stored.codec = Codec::kLzma2;
  stored.properties = {0};  // the smallest dictionary: stored chunks refer to nothing
  stored.filters = plan.filters;
  stored.unpackedSize = plan.unpackedSize;
  std::unique_ptr<ByteStream> chain = MakeLzmaChain(stored, true, std::move(chunks), fault);
  if (chain == nullptr) return nullptr;
  return std::make_unique<FilteredStream>(
      std::unique_ptr<LzmaDecoder>(static_cast<LzmaDecoder*>(chain.release())), chunksSeen);
}

bool SkipBytes(ByteStream& stream, uint64_t count) {
  if (count == 0) return true;
  // Large enough that the decoders run in long stretches, small enough to stay in the cache.
  constexpr size_t kScratch = size_t{256} << 10;
  const size_t size = static_cast<size_t>(std::min<uint64_t>(count, kScratch));
  const std::unique_ptr<uint8_t[]> scratch = NewBytes(size);
  if (scratch == nullptr) return false;
  while (count > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(count, size));
    const size_t got = stream.Read(scratch.get(), want);
    if (got == 0) return false;
    count -= got;
  }
  return true;
}

bool ReadFull(ByteStream& stream, uint8_t* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const size_t got = stream.Read(into + done, size - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace vorn
