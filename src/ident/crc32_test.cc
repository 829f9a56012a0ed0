// CRC-32 paths against zlib's crc32, and the byte-order helpers against plain loops.
#include "ident/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ident/byte_order.h"
#include "ident/crc32_internal.h"

namespace vorn {
namespace {

// Fills the buffer with splitmix64 output, eight bytes per step, so each seed always gives the
// same bytes and a failing length or alignment can be rerun. Every expected value is computed by
// zlib from these same bytes, so the host's byte order in the memcpy does not matter.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
  std::vector<uint8_t> bytes(size);
  uint64_t state = seed;
  for (size_t i = 0; i < size; i += 8) {
    // splitmix64
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The last step copies only what is left. For example, with size 13 the second step (i = 8)
    // copies 5 of the 8 bytes.
    std::memcpy(bytes.data() + i, &z, std::min<size_t>(8, size - i));
  }
  return bytes;
}

// zlib takes a uInt length, so the cast narrows. The longest input here is 64 MiB, which fits.
uint32_t ZlibCrc(uint32_t crc, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

using Crc32Function = uint32_t (*)(uint32_t, const uint8_t*, size_t);

// `needs` is the path whose support SetUp checks before the implementation runs. ByteTable and
// Dispatched name kPortable, so they run on every processor.
struct Implementation {
  const char* name;
  Crc32Function function;
  Crc32Path needs;  // the processor feature it depends on
};

// Test names and failure messages show the implementation's name, not its bytes.
void PrintTo(const Implementation& implementation, std::ostream* os) { *os << implementation.name; }

// Every path in one list. The view test filters it with Crc32PathSupported rather than skipping
// the whole test.
const Crc32Path kAllPaths[] = {Crc32Path::kPortable, Crc32Path::kClmul, Crc32Path::kVpclmul,
                               Crc32Path::kVpclmul256, Crc32Path::kArmCrc, Crc32Path::kArmPmull};

// The Arm entries go through Crc32With with a fixed path. A lambda with no captures converts to
// the plain Crc32Function pointer.
const Implementation kImplementations[] = {
    {"ByteTable", Crc32ByteTable, Crc32Path::kPortable},
    {"Portable", Crc32Portable, Crc32Path::kPortable},
    {"Clmul", Crc32Clmul, Crc32Path::kClmul},
    {"Vpclmul", Crc32Vpclmul, Crc32Path::kVpclmul},
    {"Vpclmul256", Crc32Vpclmul256, Crc32Path::kVpclmul256},
    {"Dispatched", Crc32, Crc32Path::kPortable},
    {"ArmCrc",
     [](uint32_t crc, const uint8_t* data, size_t length) {
       return Crc32With(Crc32Path::kArmCrc, crc, data, length);
     },
     Crc32Path::kArmCrc},
    {"ArmPmull",
     [](uint32_t crc, const uint8_t* data, size_t length) {
       return Crc32With(Crc32Path::kArmPmull, crc, data, length);
     },
     Crc32Path::kArmPmull},
};

class Crc32PathTest : public ::testing::TestWithParam<Implementation> {
 protected:
  // A GTEST_SKIP in SetUp skips the test body, so an unsupported path is reported as skipped, not
  // failed.
  void SetUp() override {
    if (!Crc32PathSupported(GetParam().needs)) {
      GTEST_SKIP() << "processor lacks " << Crc32PathName(GetParam().needs);
    }
  }
  uint32_t Crc(uint32_t crc, const uint8_t* data, size_t length) {
    return GetParam().function(crc, data, length);
  }
};

// 0xCBF43926 is the standard CRC-32 check value for "123456789". With length zero the seed comes
// back unchanged. A null pointer gives 0 whatever the seed and length, as zlib's crc32 does.
TEST_P(Crc32PathTest, CheckValueEmptyAndAbsentData) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc(0, reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  // A real address, so the zero-length checks test the length and not the null case.
  const uint8_t byte = 0;
  EXPECT_EQ(Crc(0, &byte, 0), 0u);
  EXPECT_EQ(Crc(0x12345678u, &byte, 0), 0x12345678u);
  EXPECT_EQ(Crc(0x12345678u, nullptr, 100), 0u);
}

constexpr size_t kMaxShortLength = 4096;

// Memory from the aligned operator new must be freed by the aligned operator delete with the same
// alignment.
struct AlignedDelete {
  void operator()(uint8_t* p) const { ::operator delete (p, std::align_val_t{64}); }
};

// A copy of the bytes that starts `align` bytes past a 64-byte boundary and ends exactly where
// its allocation does, so that a read past the end trips the sanitizer build.
class AlignedCopy {
 public:
  // Allocates exactly align + length bytes. For length 0 this makes a zero-size allocation, and
  // data_ then points at its end.
  AlignedCopy(const uint8_t* bytes, size_t length, size_t align)
      : buffer_(static_cast<uint8_t*>(::operator new (align + length, std::align_val_t{64}))),
        data_(buffer_.get() + align) {
    std::memcpy(data_, bytes, length);
  }
  const uint8_t* data() const { return data_; }

 private:
  std::unique_ptr<uint8_t, AlignedDelete> buffer_;
  uint8_t* data_;
};

// Every length up to 4 KiB (through every switch between the folding loops) at every alignment
// within a cache line.
TEST_P(Crc32PathTest, MatchesZlibAtEveryLengthAndAlignment) {
  // Runs 4097 lengths times 64 alignments. The expected value is computed once per length from the
  // unaligned source, since every copy holds the same bytes.
  const std::vector<uint8_t> bytes = RandomBytes(kMaxShortLength, 1);
  for (size_t length = 0; length <= kMaxShortLength; ++length) {
    // The seed varies with length so the register is tested from nonzero starts. Length 0 gives
    // seed 0, and length 1 gives 0x9E3779B1 (the product is truncated to 32 bits).
    const uint32_t seed = static_cast<uint32_t>(length * 0x9E3779B1u);
    const uint32_t expected = ZlibCrc(seed, bytes.data(), length);
    for (size_t align = 0; align < 64; ++align) {
      const AlignedCopy copy(bytes.data(), length, align);
      ASSERT_EQ(Crc(seed, copy.data(), length), expected)
          << "alignment " << align << " length " << length;
    }
  }
}

TEST_P(Crc32PathTest, MatchesZlibOnMebibytesAtEveryAlignment) {
  // Static, so the 64 MiB buffer is built once and shared by every parameter's run of this body.
  static const std::vector<uint8_t> big = RandomBytes(64u << 20, 2);
  EXPECT_EQ(Crc(0, big.data(), big.size()), ZlibCrc(0, big.data(), big.size()));
  // Odd start and length, so the bulk and both edges are off the block grid.
  EXPECT_EQ(Crc(7, big.data() + 3, big.size() - 8), ZlibCrc(7, big.data() + 3, big.size() - 8));
  // 3 MiB + 37 is 2 whole 16-byte blocks past the MiB boundary plus a 5-byte tail.
  const size_t length = (3u << 20) + 37;
  for (size_t align = 0; align < 64; ++align) {
    const AlignedCopy copy(big.data(), length, align);
    // The copy holds the first `length` bytes of `big`, so zlib over `big` gives the expected
    // value.
    ASSERT_EQ(Crc(9, copy.data(), length), ZlibCrc(9, big.data(), length)) << align;
  }
}

// Each split feeds the first part's result back in as the seed. The split points sit on either
// side of the 16-, 64- and 256-byte steps, and the result must equal zlib's single pass.
TEST_P(Crc32PathTest, ChainingEqualsOnePass) {
  const std::vector<uint8_t> bytes = RandomBytes(5000, 3);
  const uint32_t whole = ZlibCrc(0, bytes.data(), bytes.size());
  for (size_t split : {1, 3, 15, 17, 63, 65, 255, 257, 1001, 2047, 4095, 4999}) {
    const uint32_t head = Crc(0, bytes.data(), split);
    EXPECT_EQ(Crc(head, bytes.data() + split, bytes.size() - split), whole) << split;
  }
  // Three pieces, the middle one long enough for the wide paths.
  uint32_t crc = Crc(0, bytes.data(), 333);
  // 4001 bytes is at least kVpclmulMinBlocks (16) blocks of 16 bytes, so the wide loops run on
  // this middle piece.
  crc = Crc(crc, bytes.data() + 333, 4001);
  // 333 + 4001 = 4334, where the middle piece ends.
  EXPECT_EQ(Crc(crc, bytes.data() + 4334, bytes.size() - 4334), whole);
}

// Test names come from each implementation's name field.
INSTANTIATE_TEST_SUITE_P(AllPaths, Crc32PathTest, ::testing::ValuesIn(kImplementations),
                         [](const auto& info) { return std::string(info.param.name); });

// Vpclmul must win over Vpclmul256 when both are supported. On ARM, PMULL support implies CRC
// support and must be chosen. The portable path is allowed only where neither CLMUL nor ARM CRC
// exists.
TEST(Crc32Test, SelectedPathIsTheFastestSupported) {
  const Crc32Path selected = SelectedCrc32Path();
  EXPECT_TRUE(Crc32PathSupported(selected));
  if (Crc32PathSupported(Crc32Path::kVpclmul)) {
    EXPECT_EQ(selected, Crc32Path::kVpclmul);
  } else if (Crc32PathSupported(Crc32Path::kVpclmul256)) {
    EXPECT_EQ(selected, Crc32Path::kVpclmul256);
  }
  if (Crc32PathSupported(Crc32Path::kArmPmull)) {
    EXPECT_EQ(selected, Crc32Path::kArmPmull);
    EXPECT_TRUE(Crc32PathSupported(Crc32Path::kArmCrc));
  } else if (Crc32PathSupported(Crc32Path::kArmCrc)) {
    EXPECT_EQ(selected, Crc32Path::kArmCrc);
  }
  if (selected == Crc32Path::kPortable) {
    EXPECT_FALSE(Crc32PathSupported(Crc32Path::kClmul));
    EXPECT_FALSE(Crc32PathSupported(Crc32Path::kArmCrc));
  }
  // The setting that takes the fast paths away, for runs of the portable path under emulators.
  const char* wanted = std::getenv("VORN_CRC_PATH");
  // When VORN_CRC_PATH is "portable", selection must give kPortable even on processors that
  // support faster paths.
  if (wanted != nullptr && std::string(wanted) == "portable") {
    EXPECT_EQ(selected, Crc32Path::kPortable);
  }
  EXPECT_STREQ(Crc32PathName(Crc32Path::kClmul), "clmul");
  EXPECT_STREQ(Crc32PathName(Crc32Path::kVpclmul256), "vpclmul256");
}

#if VORN_CRC32_X86
// The paths a processor gets from its CPUID words and XCR0: the instructions alone are not
// enough, the operating system must also save the registers they use.
TEST(Crc32Test, X86PathsNeedTheInstructionsAndTheOperatingSystemsSavedState) {
  // Each constant builds on the one before it, so a case removes a single bit with & ~ to show
  // that this bit alone decides the outcome.
  constexpr uint32_t kSse = (1u << 1) | (1u << 9) | (1u << 19);  // PCLMULQDQ, SSSE3, SSE4.1
  constexpr uint32_t kAvx = kSse | (1u << 27) | (1u << 28);      // plus OSXSAVE, AVX
  constexpr uint32_t kAvx2 = 1u << 5;
  constexpr uint32_t kAvx512 = kAvx2 | (1u << 16) | (1u << 30) | (1u << 31);  // F, BW, VL
  constexpr uint32_t kVpclmul = 1u << 10;
  // XCR0 masks: kZmmState adds bits 5 to 7 to kYmmState, and the 0xC7 case clears bit 5, the bit
  // that case's name calls the opmask.
  constexpr uint64_t kYmmState = 0x7;
  constexpr uint64_t kZmmState = 0xE7;
  const struct {
    const char* processor;
    crc32_internal::X86Features features;
    bool clmul, vpclmul256, vpclmul;
  } cases[] = {
      {"no carry-less multiply", {kAvx & ~(1u << 1), kAvx512, kVpclmul, kZmmState}, 0, 0, 0},
      {"PCLMULQDQ without SSE4.1", {kSse & ~(1u << 19), 0, 0, 0}, 0, 0, 0},
      {"PCLMULQDQ only", {kSse, 0, 0, 0}, 1, 0, 0},
      {"AVX2 without VPCLMULQDQ", {kAvx, kAvx2, 0, kYmmState}, 1, 0, 0},
      {"VPCLMULQDQ with AVX2", {kAvx, kAvx2, kVpclmul, kYmmState}, 1, 1, 0},
      {"AVX2, OS saves no YMM", {kAvx, kAvx2, kVpclmul, 0x3}, 1, 0, 0},
      {"AVX2, no OSXSAVE", {kAvx & ~(1u << 27), kAvx2, kVpclmul, kYmmState}, 1, 0, 0},
      {"AVX-512", {kAvx, kAvx512, kVpclmul, kZmmState}, 1, 1, 1},
      {"AVX-512, OS saves only YMM", {kAvx, kAvx512, kVpclmul, kYmmState}, 1, 1, 0},
      {"AVX-512, OS saves no opmask", {kAvx, kAvx512, kVpclmul, 0xC7}, 1, 1, 0},
      {"AVX-512, no OSXSAVE", {kAvx & ~(1u << 27), kAvx512, kVpclmul, kZmmState}, 1, 0, 0},
      {"AVX-512 without VL", {kAvx, kAvx512 & ~(1u << 31), kVpclmul, kZmmState}, 1, 1, 0},
      {"AVX-512 without BW", {kAvx, kAvx512 & ~(1u << 30), kVpclmul, kZmmState}, 1, 1, 0},
  };
  // Each field is compared on its own, so a failure names both the processor and the path that
  // disagree.
  for (const auto& c : cases) {
    const crc32_internal::X86PathSupport support = crc32_internal::SupportedX86Paths(c.features);
    EXPECT_EQ(support.clmul, c.clmul) << c.processor;
    EXPECT_EQ(support.vpclmul256, c.vpclmul256) << c.processor;
    EXPECT_EQ(support.vpclmul, c.vpclmul) << c.processor;
  }
}
#endif

// The argument counts pairs, not bytes. Half-word and word reversal are checked against these
// plain loops.
void NaiveSwapPairs(uint8_t* data, size_t pairs) {
  for (size_t i = 0; i < pairs; ++i)
    std::swap(data[2 * i], data[2 * i + 1]);
}

void NaiveSwapHalfWords(uint8_t* data, size_t words) {
  for (size_t i = 0; i < words; ++i) {
    std::swap(data[4 * i], data[4 * i + 2]);
    std::swap(data[4 * i + 1], data[4 * i + 3]);
  }
}

// A half swap followed by a pair swap reverses the word: 40 12 37 80 becomes 37 80 40 12, then 80
// 37 12 40.
TEST(ByteOrderTest, HeaderWordsConvertBetweenTheThreeOrders) {
  uint8_t word_swapped[4] = {0x40, 0x12, 0x37, 0x80};
  SwapHalfWords(word_swapped, 1);
  EXPECT_EQ(std::memcmp(word_swapped, "\x37\x80\x40\x12", 4), 0);
  SwapBytePairs(word_swapped, 2);
  EXPECT_EQ(std::memcmp(word_swapped, "\x80\x37\x12\x40", 4), 0);
}

// Every length up to a few vector blocks, at an odd start; bytes past the whole pairs or words
// and outside the range must stay as they were.
TEST(ByteOrderTest, SwapsMatchPlainLoopsAndStopAtTheLastWholeUnit) {
  // The swaps start at an odd offset and cover only length/2 pairs or length/4 words. Comparing
  // the whole vectors catches any write before, past or beyond the range.
  const std::vector<uint8_t> original = RandomBytes(400, 4);
  for (size_t length = 0; length <= 300; ++length) {
    std::vector<uint8_t> expected = original;
    std::vector<uint8_t> actual = original;
    NaiveSwapPairs(expected.data() + 1, length / 2);
    SwapBytePairs(actual.data() + 1, length / 2);
    ASSERT_EQ(actual, expected) << "pairs, length " << length;

    expected = original;
    actual = original;
    NaiveSwapHalfWords(expected.data() + 1, length / 4);
    SwapHalfWords(actual.data() + 1, length / 4);
    ASSERT_EQ(actual, expected) << "half words, length " << length;

    // Destination and source are offset differently, at 3 and at 1. The 0xEE fill shows that only
    // length/2*2 bytes are written.
    std::vector<uint8_t> copy(original.size(), 0xEE);
    expected.assign(original.size(), 0xEE);
    std::memcpy(expected.data() + 3, original.data() + 1, length / 2 * 2);
    NaiveSwapPairs(expected.data() + 3, length / 2);
    CopySwappingBytePairs(copy.data() + 3, original.data() + 1, length / 2);
    ASSERT_EQ(copy, expected) << "copy, length " << length;
  }
}

// The checksums of the three converted views: each must equal the CRC of a converted copy, by
// every path, at any alignment and length (odd bytes and part words after the last whole unit
// count as stored), and leave the data alone.
TEST(ByteOrderTest, CrcOfEveryConvertedViewMatchesAConvertedCopyAndLeavesBufferAlone) {
  using PathCrc = uint32_t (*)(Crc32Path, uint32_t, const uint8_t*, size_t);
  using FastCrc = uint32_t (*)(uint32_t, const uint8_t*, size_t);
  // byPath and fastest name the same function. The pointer type picks the overload, one taking a
  // path and one choosing the fastest path itself.
  struct View {
    const char* name;
    PathCrc byPath;
    FastCrc fastest;
    void (*convert)(std::vector<uint8_t>*);
  } views[] = {
      {"pairs swapped", Crc32OfByteSwapped, Crc32OfByteSwapped,
       [](std::vector<uint8_t>* v) { NaiveSwapPairs(v->data(), v->size() / 2); }},
      {"halves swapped", Crc32OfHalfWordSwapped, Crc32OfHalfWordSwapped,
       [](std::vector<uint8_t>* v) { NaiveSwapHalfWords(v->data(), v->size() / 4); }},
      {"words reversed", Crc32OfWordReversed, Crc32OfWordReversed,
       [](std::vector<uint8_t>* v) {
         // Stops at the last whole word, leaving one to three tail bytes as stored, as the
         // checksums do.
         for (size_t i = 0; i + 4 <= v->size(); i += 4)
           std::reverse(v->begin() + i, v->begin() + i + 4);
       }},
  };
  // The extra 64 bytes leave room for the 1 MiB + 7 length and for the final odd length of size -
  // 1.
  const std::vector<uint8_t> original = RandomBytes((1u << 20) + 64, 5);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= kMaxShortLength; ++n)
    lengths.push_back(n);
  // 1 MiB ends on a word. The + 6 length leaves two bytes past the last word, and + 7 leaves an
  // odd last byte as well.
  lengths.push_back(1u << 20);
  lengths.push_back((1u << 20) + 6);
  lengths.push_back((1u << 20) + 7);
  for (const View& view : views) {
    for (size_t length : lengths) {
      std::vector<uint8_t> converted(original.data(), original.data() + length);
      view.convert(&converted);
      const uint32_t seed = static_cast<uint32_t>(length);
      const uint32_t expected = ZlibCrc(seed, converted.data(), length);
      for (Crc32Path path : kAllPaths) {
        if (!Crc32PathSupported(path)) continue;
        for (size_t align = 0; align < 64; ++align) {
          // The copy holds the unconverted bytes; the checksum must do the conversion as it loads
          // them.
          const AlignedCopy copy(original.data(), length, align);
          ASSERT_EQ(view.byPath(path, seed, copy.data(), length), expected)
              << view.name << " " << Crc32PathName(path) << " alignment " << align << " length "
              << length;
        }
      }
    }
    // The fastest overload runs on the shared original, and the buffer must be unchanged after it.
    // A null pointer gives 0, as in the plain CRC.
    const std::vector<uint8_t> before = original;
    const size_t length = original.size() - 1;
    std::vector<uint8_t> converted(original.begin(), original.begin() + length);
    view.convert(&converted);
    EXPECT_EQ(view.fastest(0, original.data(), length), ZlibCrc(0, converted.data(), length))
        << view.name;
    EXPECT_EQ(original, before) << view.name;
    EXPECT_EQ(view.fastest(5, nullptr, 10), 0u) << view.name;
  }
}

}  // namespace
}  // namespace vorn
