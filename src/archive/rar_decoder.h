// The RAR 2.0 decoder (unpack versions 13 to 20): LZ77 over a 1 MiB window with canonical
// Huffman codes whose lengths are themselves sent Huffman-coded, and an audio mode in which one
// to four interleaved byte channels are predicted by an adaptive linear filter.
#pragma once

#include <cstdint>

#include "archive/rar_bit_input.h"
#include "archive/rar_huffman.h"

namespace vorn {

// The window is lent by the extraction; every position in it is reduced with the mask.
inline constexpr uint32_t kRarWindowSize = 1u << 20;
inline constexpr uint32_t kRarWindowMask = kRarWindowSize - 1;

// The prediction state of one audio channel.
struct RarAudioChannel {
  int32_t weights[5] = {};  // w1..w5
  int32_t deltas[4] = {};   // d1..d4, the last four sample differences
  int32_t lastDelta = 0;    // difference of the channel's last two bytes, as a signed byte
  // The eleven error sums, kept as: |e - d1..d4|, |e + d1..d4|, |e|, |e - D|, |e + D|, so that
  // each group of four is one vector operation. Candidate k of the adjustment (0 = no change,
  // 1/2 = w1 down/up, ..., 9/10 = w5 down/up) is errorSums[kErrorSumOf[k]].
  uint32_t errorSums[11] = {};
  uint32_t sampleCount = 0;
  uint8_t lastSample = 0;
};

// The decoder state: tables, match history, audio state and the positions in the window. It
// lasts from member to member (and from one extraction to the next); a member that does not
// continue a solid stream resets it.
class RarDecoder {
 public:
  RarDecoder();
  RarDecoder(const RarDecoder&) = delete;
  RarDecoder& operator=(const RarDecoder&) = delete;

  // Tells the decoder that the window it is handed from now on is all zeros, so that a reset
  // need not clear it again.
  void WindowCleared() { dirtyWindowBytes_ = 0; }
  // Clears what the decoder may have written to window since it was last all zeros.
  void ClearWindow(uint8_t* window);

  // Decodes one member's packed data, which starts at dataOffset in archive.
  // continuesSolid is the file-header flag 0x0010. A wanted member is written to output
  // (capacity unpackedSize) and *produced grows by the bytes written; any other member only
  // fills the window. Damaged data decodes to something: the produced length is the only sign.
  void DecodeMember(ByteSource& archive, uint64_t dataOffset, uint32_t packedSize,
                    uint32_t unpackedSize, bool continuesSolid, bool wanted, uint8_t* window,
                    uint8_t* output, uint32_t* produced);

 private:
  struct Member {
    uint8_t* window;
    uint8_t* output;
    uint32_t* produced;
    uint32_t unpackedSize;
    bool wanted;
  };

  void Reset(uint8_t* window);
  void ReadTables();
  int32_t MainLoop(const Member& member, int32_t remaining);
  bool Flush(const Member& member);

  // Input.
  uint8_t inputStorage_[RarBitInput::kStorageSize] = {};
  RarBitInput input_{inputStorage_};

  // Tables and the code lengths of the last table read.
  RarHuffmanTable mainTable_;
  RarHuffmanTable distanceTable_;
  RarHuffmanTable repeatTable_;
  RarHuffmanTable codeLengthTable_;
  RarHuffmanTable audioTables_[4];
  uint8_t previousLengths_[257 * 4] = {};

  // Match history.
  uint32_t oldDistances_[4] = {};
  uint32_t ringCounter_ = 0;
  uint32_t lastDistance_ = 0;
  uint32_t lastLength_ = 0;

  // Audio state.
  bool audioMode_ = false;
  uint32_t channelCount_ = 1;
  uint32_t currentChannel_ = 0;
  int32_t channelDelta_ = 0;
  RarAudioChannel channels_[4];

  // Window positions, and how much of the window from its start may hold non-zero bytes.
  uint32_t writePos_ = 0;
  uint32_t flushPos_ = 0;
  uint32_t dirtyWindowBytes_ = kRarWindowSize;
};

}  // namespace vorn
