// The RAR 2.0 decoder on packed streams written bit by bit: match kinds and their length rules,
// table reads, damaged tables, the final flush, solid continuations, audio channels, and the
// stop once the packed data is used up.
#include "archive/rar_decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/byte_source.h"
#include "support/rar_bit_writer.h"

namespace vorn {
namespace {

using testing::CanonicalCode;
using testing::LengthItem;
using testing::PlainLengths;
using testing::RarBitWriter;
using testing::UniformLzLengths;
using testing::WriteTableRead;
using testing::WriteUniformLzTables;

// The main table's part of the lengths of an LZ table read.
std::vector<uint8_t> MainPart(std::vector<uint8_t> lengths) {
  lengths.resize(298);
  return lengths;
}

// Under the uniform tables every main symbol is 9 bits, its code its value.
void Symbol(RarBitWriter& out, uint32_t symbol) { out.Bits(symbol, 9); }
void Literals(RarBitWriter& out, const std::string& text) {
  for (unsigned char c : text)
    Symbol(out, c);
}
// Long match of length slot lengthSlot (no extra bits below slot 8) at distance slot
// distanceSlot with its extra bits.
void LongMatch(RarBitWriter& out, uint32_t lengthSlot, uint32_t distanceSlot, int extraBits,
               uint32_t extra) {
  Symbol(out, 270 + lengthSlot);
  out.Bits(distanceSlot, 6);
  out.Bits(extra, extraBits);
}

class RarDecoderTest : public ::testing::Test {
 protected:
  // Decodes packed as one member into a buffer of unpacked bytes; returns the bytes produced.
  std::string Decode(const std::string& packed, uint32_t unpacked, bool continues = false,
                     bool wanted = true) {
    MemoryByteSource archive(packed);
    std::vector<uint8_t> out(wanted ? unpacked : 0);
    produced = 0;
    decoder->DecodeMember(archive, 0, static_cast<uint32_t>(packed.size()), unpacked, continues,
                          wanted, window.data(), wanted ? out.data() : nullptr, &produced);
    return std::string(out.begin(), out.begin() + produced);
  }

  std::unique_ptr<RarDecoder> decoder = std::make_unique<RarDecoder>();
  std::vector<uint8_t> window = std::vector<uint8_t>(kRarWindowSize);
  uint32_t produced = 0;
};

TEST_F(RarDecoderTest, MatchKindsRebuildTheirBytes) {
  RarBitWriter s;
  WriteUniformLzTables(s);
  Literals(s, "abcd");
  Symbol(s, 261);  // short match, slot 0: distance 1 + 2 extra bits
  s.Bits(3, 2);    // distance 4, length 2: "ab"
  Symbol(s, 256);  // repeat: distance 4, length 2 again: "cd", and 4 goes onto the ring again
  Literals(s, "XY");
  Symbol(s, 258);  // second most recent distance: 4 only if the repeat was pushed
  s.Bits(1, 5);    // repeat-length slot 1: length 3: "cdX"
  Literals(s, "Z");
  LongMatch(s, 7, 0, 0, 0);  // length 7 + 3 = 10 at distance 1: the 'Z' ten times more
  const std::string expected = "abcdabcdXYcdXZ" + std::string(10, 'Z');
  EXPECT_EQ(Decode(s.bytes(), static_cast<uint32_t>(expected.size())), expected);
}

// A match gets one byte more from distance 0x2000 and another from 0x40000; a match at an old
// distance a third from 0x101. Each case: 'A', a long match with length slot 0 at the distance,
// the same distance again as the most recent old distance (repeat-length slot 0), then 'B'.
TEST_F(RarDecoderTest, MatchLengthsGrowAtTheDistanceThresholds) {
  struct Case {
    uint32_t distance;
    uint32_t slot;
    int extraBits;
    uint32_t longLength;
    uint32_t oldLength;
  };
  const Case cases[] = {
      {0x100, 15, 6, 3, 2},   {0x101, 16, 7, 3, 3},    {0x1FFF, 25, 11, 3, 3},
      {0x2000, 25, 11, 4, 4}, {0x3FFFF, 35, 16, 4, 4}, {0x40000, 35, 16, 5, 5},
  };
  const uint32_t slotBase[] = {0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 192, 256, 0,
                               0, 0, 0, 0, 0, 0, 0, 6144, 0, 0, 0, 0, 0, 0, 0, 0,   0,   196608};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    RarBitWriter s;
    WriteUniformLzTables(s);
    Literals(s, "A");
    LongMatch(s, 0, c.slot, c.extraBits, c.distance - 1 - slotBase[c.slot]);
    Symbol(s, 257);
    s.Bits(0, 5);
    Literals(s, "B");
    const std::string expected = "A" + std::string(c.longLength + c.oldLength, '\0') + "B";
    decoder = std::make_unique<RarDecoder>();
    EXPECT_EQ(Decode(s.bytes(), static_cast<uint32_t>(expected.size())), expected);
  }
}

// Table reads: a 16 first repeats 0; a run of zeros that reaches past the table end stops there
// and the stream goes on right after the run's bits.
TEST_F(RarDecoderTest, CodeLengthRunsStopAtTheTableEnd) {
  for (const LengthItem run : {LengthItem{17, 10}, LengthItem{18, 138}}) {
    SCOPED_TRACE(run.symbol);
    std::vector<uint8_t> lengths = UniformLzLengths();
    lengths[0] = lengths[1] = lengths[2] = 0;
    std::vector<LengthItem> items = {{16, 3}};  // main symbols 0..2 absent
    for (size_t i = 3; i < 298 + 48 + 20; ++i)
      items.push_back({lengths[i]});
    items.push_back(run);  // the last 8 repeat-length slots, and more
    for (size_t i = 298 + 48 + 20; i < lengths.size(); ++i)
      lengths[i] = 0;
    RarBitWriter s;
    WriteTableRead(s, false, 0, items);
    const CanonicalCode main(MainPart(lengths));
    for (char c : std::string("hi"))
      main.Write(s, static_cast<uint8_t>(c));
    decoder = std::make_unique<RarDecoder>();
    EXPECT_EQ(Decode(s.bytes(), 2), "hi");
  }
}

// A main table that holds only 'Z' (code 00): a code of fifteen 1 bits finds no length below 15,
// and its index lies beyond the 298 symbols, so it stands for the first symbol of the list.
TEST_F(RarDecoderTest, AnIndexBeyondTheSymbolCountGivesTheFirstSymbol) {
  RarBitWriter s;
  WriteTableRead(s, false, 0,
                 {{18, 90}, {2}, {18, 138}, {18, 69}, {18, 48}, {18, 28}});  // 'Z' = 90
  s.Bits(0x7FFF, 15);
  s.Bits(0, 2);
  EXPECT_EQ(Decode(s.bytes(), 2), "ZZ");
}

// The last match runs past the unpacked size: the final flush writes nothing at all.
TEST_F(RarDecoderTest, AMatchPastTheUnpackedSizeLeavesTheOutputEmpty) {
  RarBitWriter s;
  WriteUniformLzTables(s);
  Literals(s, "ab");
  LongMatch(s, 0, 0, 0, 0);  // 3 bytes at distance 1: 5 in all, one too many
  EXPECT_EQ(Decode(s.bytes(), 4), "");
  EXPECT_EQ(produced, 0u);
}

// The next member's tables, sent after the last byte of a member (here an empty one, which
// still reads its own tables and runs the end-of-member check), or at the start of the next.
TEST_F(RarDecoderTest, SolidTablesAreReadAtEitherEndOfAMember) {
  // New tables for the continuation: only 'h', 'i', 'x' (2 bits each) and 269.
  std::vector<uint8_t> lengths(374, 0);
  lengths['h'] = lengths['i'] = lengths['x'] = lengths[269] = 2;
  const CanonicalCode next(MainPart(lengths));

  RarBitWriter first;  // tables at the end
  WriteUniformLzTables(first);
  Symbol(first, 269);
  WriteTableRead(first, false, 0, PlainLengths(lengths));
  EXPECT_EQ(Decode(first.bytes(), 0), "");
  RarBitWriter second;
  for (char c : std::string("hix"))
    next.Write(second, static_cast<uint8_t>(c));
  EXPECT_EQ(Decode(second.bytes(), 3, true), "hix");

  RarBitWriter start;  // tables at the start of the continuation
  WriteUniformLzTables(start);
  Literals(start, "abc");
  EXPECT_EQ(Decode(start.bytes(), 3), "abc");
  RarBitWriter continuation;
  Symbol(continuation, 269);
  WriteTableRead(continuation, false, 0, PlainLengths(UniformLzLengths()));
  Literals(continuation, "xy");
  LongMatch(continuation, 0, 4, 1, 0);  // 3 bytes at distance 5: back into the first member
  EXPECT_EQ(Decode(continuation.bytes(), 5, true), "xyabc");
}

// A member whose packed data ends in the last 30 bytes of the input buffer after a refill: the
// refill that finds nothing more to read must not hide the tables sent after its last byte.
TEST_F(RarDecoderTest, TablesAfterTheLastByteSurviveARefillThatReadNothing) {
  std::vector<uint8_t> lengths(374, 0);
  lengths['o'] = lengths['k'] = lengths[269] = 2;
  const CanonicalCode next(MainPart(lengths));
  // The same tables with runs, 20 bytes, so that they fit after the refill point.
  const std::vector<LengthItem> compact = {{18, 107}, {2}, {17, 3},  {2}, {18, 138},
                                           {18, 19},  {2}, {18, 104}};  // k=107, o=111

  RarBitWriter s;
  WriteUniformLzTables(s);
  std::string text;
  while (s.bitCount() < 8164 * 8) {  // literals until the reader passes the refill margin
    text.push_back(static_cast<char>('a' + text.size() % 26));
    Literals(s, text.substr(text.size() - 1));
  }
  Symbol(s, 269);
  WriteTableRead(s, false, 0, compact);
  ASSERT_GT(s.bytes().size(), 8167u);
  ASSERT_LE(s.bytes().size(), 8192u);  // read whole by the first fill

  EXPECT_EQ(Decode(s.bytes(), static_cast<uint32_t>(text.size())), text);
  RarBitWriter second;
  for (char c : std::string("ok"))
    next.Write(second, static_cast<uint8_t>(c));
  EXPECT_EQ(Decode(second.bytes(), 2, true), "ok");
}

// Three audio channels; on channel 2 a table read sets two, and decoding goes on at channel 0.
// With all weights 0 a channel predicts its last byte, so an error symbol e gives last - e.
TEST_F(RarDecoderTest, AudioTableReadThatDropsTheCurrentChannelRestartsAtChannelZero) {
  RarBitWriter s;
  WriteTableRead(s, true, 3, PlainLengths(std::vector<uint8_t>(257 * 3, 9)));
  s.Bits(0x10, 9);  // channel 0: 0 - 0x10 = F0
  s.Bits(0x20, 9);  // channel 1: 0 - 0x20 = E0
  s.Bits(256, 9);   // channel 2: new tables
  // Channel 0 codes only 5 and 256, channel 1 only 9 and 256 (1 bit each, 0 = the number).
  std::vector<uint8_t> lengths(257 * 2, 0);
  lengths[5] = lengths[256] = lengths[257 + 9] = lengths[257 + 256] = 1;
  WriteTableRead(s, true, 2, PlainLengths(lengths));
  s.Bits(0, 1);  // channel 0: F0 - 5 = EB
  s.Bits(0, 1);  // channel 1: E0 - 9 = D7
  EXPECT_EQ(Decode(s.bytes(), 4), "\xF0\xE0\xEB\xD7");
}

// Once the reader is past the end of the packed data the member is given up: a wanted member
// comes out short, and a member ahead of it with a huge size takes no time.
TEST_F(RarDecoderTest, DecodingStopsPastTheEndOfThePackedData) {
  RarBitWriter s;
  WriteUniformLzTables(s);
  Literals(s, "abc");
  const std::string out = Decode(s.bytes(), 16u << 20);
  EXPECT_EQ(out.substr(0, 3), "abc");
  EXPECT_LT(out.size(), 100u);

  const auto start = std::chrono::steady_clock::now();
  Decode(s.bytes(), 0x7FFFFFFF, false, false);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The direct lookup of the first bits gives the same symbol and length as the limit search, for
// every 16-bit value and all sorts of length lists: complete, sparse, over-full, all zero.
TEST(RarHuffmanTable, DirectLookupAgreesWithTheLimitSearch) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 40; ++round) {
    const uint32_t count = std::vector<uint32_t>{19, 28, 48, 257, 298}[round % 5];
    const int maxLength = 1 + round % 15;
    const int zeroOdds = round % 4;  // 0: no zeros, 3: mostly zeros
    std::vector<uint8_t> lengths(count);
    for (uint8_t& l : lengths) {
      l = static_cast<uint8_t>(
          random() % 4 < static_cast<uint32_t>(zeroOdds) ? 0 : 1 + random() % maxLength);
    }
    RarHuffmanTable table;
    BuildRarHuffmanTable(lengths.data(), count, &table);

    std::string stream;  // every 16-bit value in turn
    for (uint32_t v = 0; v < 0x10000; ++v) {
      stream.push_back(static_cast<char>(v >> 8));
      stream.push_back(static_cast<char>(v));
    }
    MemoryByteSource archive(stream);
    std::vector<uint8_t> storage(RarBitInput::kStorageSize);
    RarBitInput input(storage.data());
    input.FirstFill(&archive, 0, static_cast<uint32_t>(stream.size()));
    for (uint32_t v = 0; v < 0x10000; ++v) {
      if (input.pos() > RarBitInput::kMainLoopMargin) input.Refill();
      const uint32_t before = input.pos() * 8 + input.bit();
      const uint32_t symbol = DecodeRarSymbol(table, input);
      const uint32_t used = input.pos() * 8 + input.bit() - before;
      const uint32_t length = RarCodeLength(table, v & 0xFFFE);
      ASSERT_EQ(used, length) << "round " << round << " v " << v;
      ASSERT_EQ(symbol, table.symbols[RarSymbolIndex(table, v & 0xFFFE, length)])
          << "round " << round << " v " << v;
      input.Skip(16 - used);
    }
  }
}

}  // namespace
}  // namespace vorn
