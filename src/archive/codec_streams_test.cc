// The codec streams on their own: the filters after codecs liblzma does not chain them with, the
// bound on decoder windows, and the faults a stream reports.
#include "archive/codec_streams.h"

#include <gtest/gtest.h>
#include <lzma.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "support/test_context.h"

namespace vorn::codec_streams_test {
namespace {

// Bytes with some structure, so that they pack, over several 64 KiB chunks.
std::string Data(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    s[i] = static_cast<char>((i / 300) % 7 == 0 ? (x >> 24) : (i * 3) & 0xff);
  }
  return s;
}

// The delta filter's encoding: each byte less the one distance before it.
std::string DeltaEncoded(const std::string& data, size_t distance) {
  std::string out = data;
  for (size_t i = data.size(); i-- > distance;) {
    out[i] = static_cast<char>(data[i] - data[i - distance]);
  }
  return out;
}

// A zstd frame of data, with the content checksum zstd's own tool writes, and the window given,
// its size then left out of the frame (as a streaming writer leaves it), or chosen by zstd.
std::string Zstd(const std::string& data, int windowLog = 0) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  if (windowLog != 0) ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog);
  std::string frame(ZSTD_compressBound(data.size()) + 64, '\0');
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  ZSTD_inBuffer in{data.data(), data.size(), 0};
  // Given piecemeal, the data's size is not known when the frame header is written.
  ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue);
  ZSTD_inBuffer none{nullptr, 0, 0};
  while (ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end) != 0) {
  }
  ZSTD_freeCCtx(cctx);
  frame.resize(out.pos);
  return frame;
}

// Decodes packed with plan into exactly plan.unpackedSize bytes; the stream's fault otherwise.
struct Decoded {
  bool made = false;
  bool whole = false;
  std::string bytes;
  StreamFault fault = StreamFault::kNone;
};
Decoded Decode(const DecoderPlan& plan, const std::string& packed) {
  testing::BoundZlib zlib;
  MemoryByteSource source(packed);
  Decoded d;
  std::unique_ptr<ByteStream> stream =
      MakeDecoderChain(plan, RangeStream(source, 0, packed.size()), zlib.functions(), &d.fault);
  if (stream == nullptr) return d;
  d.made = true;
  d.bytes.resize(plan.unpackedSize);
  d.whole = ReadFull(*stream, reinterpret_cast<uint8_t*>(d.bytes.data()), d.bytes.size());
  d.fault = stream->fault();
  return d;
}

// A filter after a codec other than LZMA runs over the codec's output framed as stored LZMA2
// chunks, across many chunks.
TEST(CodecStreams, FiltersFollowCodecsLiblzmaDoesNotChainWith) {
  const std::string data = Data(300000);
  const std::string delta = DeltaEncoded(data, 4);
  DecoderPlan plan;
  plan.filters = {{FilterKind::kDelta, 4}};
  plan.unpackedSize = data.size();
  for (Codec codec : {Codec::kCopy, Codec::kZstd}) {
    plan.codec = codec;
    const Decoded d = Decode(plan, codec == Codec::kZstd ? Zstd(delta) : delta);
    ASSERT_TRUE(d.made);
    EXPECT_TRUE(d.whole);
    EXPECT_TRUE(d.bytes == data) << static_cast<int>(codec);
  }
}

// A window is bounded by the data it decodes: an LZMA2 stream that asks for 4 GiB decodes its
// 300,000 bytes, but the same dictionary over a block above 1 GiB is refused before anything is
// allocated; a zstd frame whose window is 2 GiB is refused as it is read.
TEST(CodecStreams, WindowsAreBoundedByTheirBlockAndRefusedAbove1GiB) {
  const std::string data = Data(300000);
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 1);
  lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string packed(data.size() * 2, '\0');
  size_t written = 0;
  ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                   data.size(), reinterpret_cast<uint8_t*>(packed.data()),
                                   &written, packed.size()),
            LZMA_OK);
  packed.resize(written);
  DecoderPlan plan;
  plan.codec = Codec::kLzma2;
  plan.properties = {40};  // 4 GiB - 1
  plan.unpackedSize = data.size();
  const Decoded small = Decode(plan, packed);
  EXPECT_TRUE(small.whole && small.bytes == data);
  plan.unpackedSize = uint64_t{3} << 30;
  const Decoded huge = Decode(plan, packed);
  EXPECT_FALSE(huge.made);
  EXPECT_EQ(huge.fault, StreamFault::kUnsupported);

  // zstd states its window in the frame; streaming with no size given keeps it as asked.
  const std::string frame = Zstd(data, 31);
  DecoderPlan z;
  z.codec = Codec::kZstd;
  z.unpackedSize = data.size();
  const Decoded wide = Decode(z, frame);
  EXPECT_FALSE(wide.whole);
  EXPECT_EQ(wide.fault, StreamFault::kUnsupported);
}

// A stream that ends before its size is damaged data; packed bytes the source cannot give are a
// cut file; settings no decoder takes are damaged or unsupported.
TEST(CodecStreams, FaultsSayWhyAStreamStoppedShort) {
  const std::string data = Data(100000);
  DecoderPlan plan;
  plan.codec = Codec::kZstd;
  plan.unpackedSize = data.size() + 1;
  EXPECT_EQ(Decode(plan, Zstd(data)).fault, StreamFault::kDamaged);
  plan.unpackedSize = data.size();
  std::string garbage = Zstd(data);
  garbage[garbage.size() / 2] ^= 0x55;
  garbage[garbage.size() / 2 + 1] ^= 0x55;
  EXPECT_FALSE(Decode(plan, garbage).whole);

  // A range longer than its source: the file was cut.
  const std::string packed = Zstd(data);
  testing::BoundZlib zlib;
  MemoryByteSource cut(packed.data(), packed.size() / 2);
  StreamFault fault = StreamFault::kNone;
  std::unique_ptr<ByteStream> stream =
      MakeDecoderChain(plan, RangeStream(cut, 0, packed.size()), zlib.functions(), &fault);
  ASSERT_NE(stream, nullptr);
  std::string bytes(data.size(), '\0');
  EXPECT_FALSE(ReadFull(*stream, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(stream->fault(), StreamFault::kTruncated);

  DecoderPlan lzma2;
  lzma2.codec = Codec::kLzma2;
  lzma2.properties = {41};
  lzma2.unpackedSize = 10;
  EXPECT_EQ(Decode(lzma2, "x").fault, StreamFault::kDamaged);
  DecoderPlan lzma;
  lzma.codec = Codec::kLzma;
  lzma.properties = {225, 0, 0, 1, 0};  // pb 5
  lzma.unpackedSize = 10;
  EXPECT_EQ(Decode(lzma, "x").fault, StreamFault::kDamaged);
}

}  // namespace
}  // namespace vorn::codec_streams_test
