// The RAR 2.0 decoder: table reads, the LZ and audio main loop, the match copy and the window
// flush.
#include "archive/rar_decoder.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vorn {
namespace {

// clang-format off
// Match lengths by slot (long matches: + 3; matches at an old distance: + 2), and the number of
// extra bits read after the slot.
constexpr uint8_t kLengthBase[28] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 20,
    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[28] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
    2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Distances of long matches by slot (+ 1), and their extra bits.
constexpr uint32_t kDistanceBase[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t kDistanceBits[48] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
// Distances of the short matches (symbols 261..268, + 1), and their extra bits.
constexpr uint8_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t kShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
// clang-format on

// Where a channel keeps the error sum of each adjustment candidate, in the order the candidates
// are compared: no change, then w1 down and up, w2 down and up, ..., w5 down and up.
constexpr uint8_t kErrorSumOf[11] = {8, 0, 4, 1, 5, 2, 6, 3, 7, 9, 10};

constexpr uint32_t kMainSymbols = 298;
constexpr uint32_t kDistanceSymbols = 48;
constexpr uint32_t kRepeatSymbols = 28;
constexpr uint32_t kCodeLengthSymbols = 19;
constexpr uint32_t kAudioSymbols = 257;
constexpr uint32_t kLzTableSize = kMainSymbols + kDistanceSymbols + kRepeatSymbols;
// The main loop flushes when fewer than this many bytes lie between the write position and the
// unflushed bytes ahead of it; no symbol writes more than 260.
constexpr uint32_t kFlushDistance = 270;
// How far past the true end of the packed data the reader may get (the carried-over bytes that a
// peek may touch) before the member is given up.
constexpr int32_t kOverrunSlack = 32;
// The end-of-member check decodes one more symbol only when this many packed bytes are left.
constexpr int32_t kTrailingTablesMinimum = 5;
constexpr uint32_t kLzTableReadSymbol = 269;
constexpr uint32_t kAudioTableReadSymbol = 256;

// Four and eight bytes, copied with unaligned loads and stores.
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// The match copy.
//
// A match repeats the length bytes that start distance bytes back: byte by byte, so a distance
// shorter than the length repeats the pattern of its last distance bytes, and every position is
// masked, so the copy runs around the ring. That is the fallback below. Most matches neither
// wrap the window end nor overlap their own output, and are copied in blocks instead:
// - source before the destination, at least length bytes back: a plain block copy (short ones
//   with two possibly overlapping loads of the head and the tail, taken before either store);
// - source before the destination and overlapping it: the pattern is copied in blocks of
//   growing size, each no longer than the bytes already repeated, which gives the same bytes;
// - source after the destination (a distance reaching around the ring): the byte-wise copy reads
//   every source byte before it is overwritten, which is what memmove does;
// - source equal to the destination (distance 0 or 2^20): the bytes stay as they are.
// Only the length bytes of the match are written, never more: the bytes after it are still
// unflushed output or history that later matches may reach.
inline void CopyMatch(uint8_t* window, uint32_t pos, uint32_t distance, uint32_t length) {
  const uint32_t src = (pos - distance) & kRarWindowMask;
  if (pos + length > kRarWindowSize || src + length > kRarWindowSize) {
    for (uint32_t i = 0; i < length; ++i) {
      window[pos] = window[(pos - distance) & kRarWindowMask];
      pos = (pos + 1) & kRarWindowMask;
    }
    return;
  }
  uint8_t* d = window + pos;
  const uint8_t* s = window + src;
  if (src < pos) {
    const uint32_t gap = pos - src;
    if (gap >= length) {
      if (length >= 8 && length <= 16) {
        const uint64_t head = Load64(s);
        const uint64_t tail = Load64(s + length - 8);
        Store64(d, head);
        Store64(d + length - 8, tail);
      } else if (length >= 4 && length < 8) {
        const uint32_t head = Load32(s);
        const uint32_t tail = Load32(s + length - 4);
        Store32(d, head);
        Store32(d + length - 4, tail);
      } else if (length < 4) {
        for (uint32_t i = 0; i < length; ++i)
          d[i] = s[i];
      } else {
        std::memcpy(d, s, length);
      }
    } else if (gap == 1) {
      std::memset(d, *s, length);
    } else {
      // s..d-1 holds whole periods of the pattern; each block copies at most that much.
      uint32_t left = length;
      while (left > 0) {
        const uint32_t block = std::min(left, static_cast<uint32_t>(d - s));
        std::memcpy(d, s, block);
        d += block;
        left -= block;
      }
    }
  } else if (src > pos) {
    std::memmove(d, s, length);
  }
}

// The audio predictor.
//
// Each channel predicts its next byte from its last byte, its last four differences d1..d4 and
// the last difference of whichever channel came before (the shared channel delta D), weighted by
// w1..w5, in units of 1/8. The coded symbol is the prediction error. Alongside, the channel adds
// up how large the error would have been with each weight moved one step (the pairs |e - x| and
// |e + x| for each input x, and |e| for no change); every 32 samples the weight whose move would
// have helped most takes that step, within -17..16, and the sums start again. The first smallest
// sum wins, so with no better move (sum 0 smallest) nothing changes.
//
// The channel's state is read into locals and written back once, so that no store into it makes
// the compiler reload another part of it, and the eight sums of the four differences are two
// vector additions where the processor has them.
inline uint8_t PredictAudio(RarAudioChannel& v, int32_t& shared, uint32_t errorSymbol) {
  const int32_t lastDelta = v.lastDelta;
  const int32_t d[4] = {lastDelta, lastDelta - v.deltas[0], v.deltas[1], v.deltas[2]};
  std::memcpy(v.deltas, d, sizeof d);
  const int32_t* w = v.weights;
  // The terms stay far inside 32 bits: weights within -17..16, differences within -255..255.
  const int32_t sum =
      8 * v.lastSample + w[0] * d[0] + w[1] * d[1] + w[2] * d[2] + w[3] * d[3] + w[4] * shared;
  const uint32_t predicted = (static_cast<uint32_t>(sum) >> 3) & 0xFF;
  const uint8_t out = static_cast<uint8_t>(predicted - errorSymbol);

  const int32_t e = static_cast<int32_t>(static_cast<int8_t>(errorSymbol)) * 8;
  uint32_t* sums = v.errorSums;
#ifdef __SSE2__
  // |x| as (x ^ sign) - sign, four lanes at a time.
  const __m128i ev = _mm_set1_epi32(e);
  const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i minus = _mm_sub_epi32(ev, dv);
  const __m128i plus = _mm_add_epi32(ev, dv);
  const __m128i minusSign = _mm_srai_epi32(minus, 31);
  const __m128i plusSign = _mm_srai_epi32(plus, 31);
  __m128i* lanes = reinterpret_cast<__m128i*>(sums);
  _mm_storeu_si128(lanes, _mm_add_epi32(_mm_loadu_si128(lanes),
                                        _mm_sub_epi32(_mm_xor_si128(minus, minusSign), minusSign)));
  _mm_storeu_si128(lanes + 1,
                   _mm_add_epi32(_mm_loadu_si128(lanes + 1),
                                 _mm_sub_epi32(_mm_xor_si128(plus, plusSign), plusSign)));
#else
  for (int k = 0; k < 4; ++k) {
    sums[k] += static_cast<uint32_t>(std::abs(e - d[k]));
    sums[4 + k] += static_cast<uint32_t>(std::abs(e + d[k]));
  }
#endif
  sums[8] += static_cast<uint32_t>(std::abs(e));
  sums[9] += static_cast<uint32_t>(std::abs(e - shared));
  sums[10] += static_cast<uint32_t>(std::abs(e + shared));

  v.lastDelta = shared = static_cast<int8_t>(out - v.lastSample);
  v.lastSample = out;

  if ((++v.sampleCount & 0x1F) == 0) {
    uint32_t best = 0;
    for (uint32_t k = 1; k < 11; ++k) {
      if (sums[kErrorSumOf[k]] < sums[kErrorSumOf[best]]) best = k;
    }
    std::memset(v.errorSums, 0, sizeof v.errorSums);
    if (best > 0) {
      int32_t& weight = v.weights[(best - 1) / 2];
      if (best % 2 == 1) {
        if (weight >= -16) --weight;
      } else {
        if (weight < 16) ++weight;
      }
    }
  }
  return out;
}

}  // namespace

RarDecoder::RarDecoder() {
  const uint8_t none[kRarMaxSymbols] = {};
  BuildRarHuffmanTable(none, kMainSymbols, &mainTable_);
  BuildRarHuffmanTable(none, kDistanceSymbols, &distanceTable_);
  BuildRarHuffmanTable(none, kRepeatSymbols, &repeatTable_);
  BuildRarHuffmanTable(none, kCodeLengthSymbols, &codeLengthTable_);
  for (RarHuffmanTable& table : audioTables_)
    BuildRarHuffmanTable(none, kAudioSymbols, &table);
}

void RarDecoder::Reset(uint8_t* window) {
  currentChannel_ = 0;
  channelDelta_ = 0;
  for (RarAudioChannel& channel : channels_)
    channel = RarAudioChannel();
  std::memset(oldDistances_, 0, sizeof oldDistances_);
  ringCounter_ = 0;
  lastDistance_ = 0;
  lastLength_ = 0;
  std::memset(previousLengths_, 0, sizeof previousLengths_);
  writePos_ = 0;
  flushPos_ = 0;
  ClearWindow(window);
}

void RarDecoder::ClearWindow(uint8_t* window) {
  std::memset(window, 0, dirtyWindowBytes_);
  dirtyWindowBytes_ = 0;
}

// A table read: two flag bits (audio mode; keep the previous lengths as the base of the deltas),
// in audio mode two bits of channel count, then the 19 four-bit lengths of the code-length
// alphabet, then the code lengths of the tables in that alphabet: 0-15 add to the previous
// length (mod 16), 16 repeats the last length 3-6 times, 17 and 18 write 3-10 and 11-138 zeros.
// Runs stop at the table size. The entries past the table size are cleared, so that what
// becomes the previous lengths is always defined.
void RarDecoder::ReadTables() {
  RarBitInput& in = input_;
  if (in.pos() > RarBitInput::kTableStartMargin) in.Refill();
  const uint32_t flags = in.Peek16();
  audioMode_ = (flags & 0x8000) != 0;
  if ((flags & 0x4000) == 0) std::memset(previousLengths_, 0, sizeof previousLengths_);
  in.Skip(2);
  uint32_t tableSize = kLzTableSize;
  if (audioMode_) {
    channelCount_ = ((flags >> 12) & 3) + 1;
    if (currentChannel_ >= channelCount_) currentChannel_ = 0;
    in.Skip(2);
    tableSize = kAudioSymbols * channelCount_;
  }

  uint8_t codeLengths[kCodeLengthSymbols];
  for (uint8_t& length : codeLengths)
    length = static_cast<uint8_t>(in.ReadBits(4));
  BuildRarHuffmanTable(codeLengths, kCodeLengthSymbols, &codeLengthTable_);

  uint8_t lengths[sizeof previousLengths_] = {};
  uint32_t i = 0;
  while (i < tableSize) {
    if (in.pos() > RarBitInput::kTableSymbolMargin) in.Refill();
    const uint32_t symbol = DecodeRarSymbol(codeLengthTable_, in);
    if (symbol < 16) {
      lengths[i] = static_cast<uint8_t>((previousLengths_[i] + symbol) & 15);
      ++i;
      continue;
    }
    uint32_t run;
    uint8_t value = 0;
    if (symbol == 16) {
      run = in.ReadBits(2) + 3;
      value = i > 0 ? lengths[i - 1] : 0;  // nothing to repeat at the start: repeat 0
    } else if (symbol == 17) {
      run = in.ReadBits(3) + 3;
    } else {
      run = in.ReadBits(7) + 11;
    }
    for (; run > 0 && i < tableSize; --run)
      lengths[i++] = value;
  }

  if (audioMode_) {
    for (uint32_t c = 0; c < channelCount_; ++c) {
      BuildRarHuffmanTable(lengths + kAudioSymbols * c, kAudioSymbols, &audioTables_[c]);
    }
  } else {
    BuildRarHuffmanTable(lengths, kMainSymbols, &mainTable_);
    BuildRarHuffmanTable(lengths + kMainSymbols, kDistanceSymbols, &distanceTable_);
    BuildRarHuffmanTable(lengths + kMainSymbols + kDistanceSymbols, kRepeatSymbols, &repeatTable_);
  }
  std::memcpy(previousLengths_, lengths, sizeof previousLengths_);
}

// The window flush. The bytes from the flush position up to the write position (around the ring
// end in two pieces) go to the output of a wanted member, unless they would take it past the
// unpacked size: then nothing is copied and false ends the member. Any other member only moves
// the flush position. The bytes passed are also where the window may now hold non-zero bytes.
bool RarDecoder::Flush(const Member& member) {
  const uint32_t from = flushPos_;
  const uint32_t to = writePos_ & kRarWindowMask;
  writePos_ = to;
  flushPos_ = to;
  if (to < from) {
    dirtyWindowBytes_ = kRarWindowSize;
  } else {
    dirtyWindowBytes_ = std::max(dirtyWindowBytes_, to);
  }
  if (!member.wanted) return true;
  const uint32_t pending = (to - from) & kRarWindowMask;
  if (uint64_t{*member.produced} + pending > member.unpackedSize) return false;
  if (pending == 0) return true;
  uint8_t* out = member.output + *member.produced;
  if (to >= from) {
    std::memcpy(out, member.window + from, pending);
  } else {
    const uint32_t first = kRarWindowSize - from;
    std::memcpy(out, member.window + from, first);
    std::memcpy(out + first, member.window, to);
  }
  *member.produced += pending;
  return true;
}

// The main loop, on local copies of the bit input, the window positions and the audio channel,
// so that the stores into the window cannot make the compiler reload them. They are written back
// around the rare calls that use the members. Returns the remaining counter.
int32_t RarDecoder::MainLoop(const Member& member, int32_t remaining) {
  uint8_t* const window = member.window;
  RarBitInput in = input_;
  uint32_t pos = writePos_ & kRarWindowMask;
  uint32_t flushPos = flushPos_;
  bool audio = audioMode_;
  uint32_t channel = currentChannel_;
  uint32_t channelCount = channelCount_;
  int32_t shared = channelDelta_;
  const auto readTables = [&] {
    input_ = in;
    currentChannel_ = channel;
    ReadTables();
    in = input_;
    audio = audioMode_;
    channel = currentChannel_;
    channelCount = channelCount_;
  };

  while (remaining >= 0) {
    if (in.pos() > RarBitInput::kMainLoopMargin) in.Refill();
    // Past the end of the packed data there is nothing left to decode but stale bytes.
    if (static_cast<int32_t>(in.pos()) > in.dataEnd() + kOverrunSlack) break;
    if (((flushPos - pos) & kRarWindowMask) < kFlushDistance && flushPos != pos) {
      writePos_ = pos;
      const bool flushed = Flush(member);
      flushPos = flushPos_;
      if (!flushed) {
        remaining = -1;
        break;
      }
    }

    if (audio) {
      // The checks above cannot fire for the next `run` samples: each takes at most 15 bits
      // and writes one byte, so that many stay below the refill margin and the end of the
      // packed data, and leave more than the flush distance before the unflushed bytes. The
      // first sample always runs; the rest of the run goes without the checks.
      const int32_t bitsLeft = 8 * (std::min(static_cast<int32_t>(RarBitInput::kMainLoopMargin),
                                             in.dataEnd() + kOverrunSlack) -
                                    static_cast<int32_t>(in.pos()));
      const uint32_t gap = flushPos == pos ? kRarWindowSize : (flushPos - pos) & kRarWindowMask;
      uint32_t run = std::min<uint32_t>(bitsLeft > 0 ? bitsLeft / 15 : 0, gap - kFlushDistance);
      run = std::max<uint32_t>(1, std::min<uint32_t>(run, static_cast<uint32_t>(remaining) + 1));
      for (; run > 0; --run) {
        const uint32_t symbol = DecodeRarSymbol(audioTables_[channel], in);
        if (symbol == kAudioTableReadSymbol) {
          readTables();
          break;
        }
        window[pos] = PredictAudio(channels_[channel], shared, symbol);
        pos = (pos + 1) & kRarWindowMask;
        if (++channel >= channelCount) channel = 0;
        --remaining;
      }
      continue;
    }

    const uint32_t symbol = DecodeRarSymbol(mainTable_, in);
    if (symbol < 256) {
      window[pos] = static_cast<uint8_t>(symbol);
      pos = (pos + 1) & kRarWindowMask;
      --remaining;
      continue;
    }
    uint32_t length;
    uint32_t distance;
    if (symbol >= 270) {
      // Long match: length slot and bits, then a distance slot and bits.
      const uint32_t slot = symbol - 270;
      length = kLengthBase[slot] + 3;
      if (kLengthBits[slot] != 0) length += in.ReadBits(kLengthBits[slot]);
      const uint32_t distanceSlot = DecodeRarSymbol(distanceTable_, in);
      distance = kDistanceBase[distanceSlot] + 1;
      if (kDistanceBits[distanceSlot] != 0) distance += in.ReadBits(kDistanceBits[distanceSlot]);
      if (distance >= 0x40000) ++length;
      if (distance >= 0x2000) ++length;
    } else if (symbol == kLzTableReadSymbol) {
      readTables();
      continue;
    } else if (symbol == 256) {
      // Repeat the last match.
      length = lastLength_;
      distance = lastDistance_;
    } else if (symbol < 261) {
      // One of the four last distances, with a length slot of the repeat-length table.
      distance = oldDistances_[(ringCounter_ - (symbol - 256)) & 3];
      const uint32_t slot = DecodeRarSymbol(repeatTable_, in);
      length = kLengthBase[slot] + 2;
      if (kLengthBits[slot] != 0) length += in.ReadBits(kLengthBits[slot]);
      if (distance >= 0x40000) ++length;
      if (distance >= 0x2000) ++length;
      if (distance >= 0x101) ++length;
    } else {
      // Short match: two bytes at a short distance.
      const uint32_t slot = symbol - 261;
      distance = kShortDistanceBase[slot] + 1 + in.ReadBits(kShortDistanceBits[slot]);
      length = 2;
    }
    oldDistances_[ringCounter_ & 3] = distance;
    ++ringCounter_;
    lastDistance_ = distance;
    lastLength_ = length;
    remaining -= static_cast<int32_t>(length);
    CopyMatch(window, pos, distance, length);
    pos = (pos + length) & kRarWindowMask;
  }
  input_ = in;
  writePos_ = pos;
  currentChannel_ = channel;
  channelDelta_ = shared;
  return remaining;
}

void RarDecoder::DecodeMember(ByteSource& archive, uint64_t dataOffset, uint32_t packedSize,
                              uint32_t unpackedSize, bool continuesSolid, bool wanted,
                              uint8_t* window, uint8_t* output, uint32_t* produced) {
  const Member member = {window, output, produced, unpackedSize, wanted};
  if (!continuesSolid) Reset(window);
  input_.FirstFill(&archive, dataOffset, packedSize);
  if (!continuesSolid) ReadTables();

  // A member of more than 2^31 bytes starts negative and decodes nothing.
  const int32_t remaining = static_cast<int32_t>(unpackedSize - 1u);
  if (remaining >= 0) MainLoop(member, remaining);

  // A solid stream may send the next member's tables after this member's last byte. The check
  // runs against the true end of the packed data, which a refill that read nothing keeps.
  if (input_.dataEnd() >= static_cast<int32_t>(input_.pos()) + kTrailingTablesMinimum) {
    if (audioMode_) {
      if (DecodeRarSymbol(audioTables_[currentChannel_], input_) == kAudioTableReadSymbol) {
        ReadTables();
      }
    } else if (DecodeRarSymbol(mainTable_, input_) == kLzTableReadSymbol) {
      ReadTables();
    }
  }
  Flush(member);
}

}  // namespace vorn
