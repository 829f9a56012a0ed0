/*
 * Turns the raw bytes of a 7z header into a StreamsInfo (pack sizes, blocks with their coders and
 * bind pairs, per-stream sizes and CRCs) and a list of members. ParseHeader is the entry point and
 * walks the property tree in the fixed order the format uses. ReadStreamsInfo runs ReadPackInfo,
 * then ReadUnpackInfo (one ReadBlock per block), then ReadSubStreamsInfo. ReadFilesInfo then hands
 * the streams to the members that have data, so streams must be parsed first. Every read goes
 * through one HeaderCursor whose failure flag, once cleared, stays cleared, so most steps test
 * ok() only once, at the end.
 */
#include "archive/sevenzip_header.h"

#include <algorithm>
#include <cstdio>

#include "core/byte_loads.h"

namespace vorn::sevenzip {
namespace {

// Caps both the member count and the total substream count: 1,048,576.
constexpr uint64_t kMaxMembers = uint64_t{1} << 20;
// Coders and streams of one block; 7-Zip writes at most four coders.
constexpr uint64_t kMaxCoders = 32;
// Caps a coder's ins and outs, so with kMaxCoders a block's summed ins or outs stay at or below
// 1024.
constexpr uint64_t kMaxCoderStreams = 32;

enum Property : uint64_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0a,
  kFolder = 0x0b,
  kCodersUnpackSize = 0x0c,
  kNumUnpackStream = 0x0d,
  kEmptyStream = 0x0e,
  kEmptyFile = 0x0f,
  kName = 0x11,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
  kDummy = 0x19,
};

// The directory bit of the Windows attributes that WinAttributes stores; it is tested on every
// member.
constexpr uint32_t kFolderAttribute = 0x10;

// Bounded reads of header bytes. A read past the end reads zeros and marks the cursor bad; the
// caller tests ok() before trusting what it read.
class HeaderCursor {
 public:
  // A cursor built from nullptr and 0 is empty but still ok; Take returns one on failure.
  HeaderCursor(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  bool ok() const { return ok_; }
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  const uint8_t* at() const { return at_; }

  // A failed read returns 0, so callers must test ok() before trusting the value.
  uint8_t Byte() { return Has(1) ? *at_++ : 0; }
  uint32_t U32() {
    if (!Has(4)) return 0;
    at_ += 4;
    return LoadLe32(at_ - 4);
  }
  // The leading one bits of the first byte count the extra bytes. Example: 0x12 returns 0x12 at
  // once; 0x85 0x10 reads 0x10, then stops at the clear 0x40 bit and adds (0x85 & 0x3f) << 8,
  // giving 0x0510. A first byte of 0xFF reads eight full bytes.
  uint64_t Number() {
    const uint8_t first = Byte();
    uint64_t value = 0;
    uint8_t mask = 0x80;
    for (int i = 0; i < 8; ++i, mask >>= 1) {
      if ((first & mask) == 0) return value | (uint64_t{first & (mask - 1u)} << (8 * i));
      value |= uint64_t{Byte()} << (8 * i);
    }
    return value;
  }
  // A count of items that each take at least bytesEach bytes of what is left.
  uint64_t Count(size_t bytesEach) {
    // Bounds n so that n * bytesEach fits in what is left, e.g. 10 bytes left with bytesEach 2
    // allows at most 5. On failure it returns 0 and the cursor is bad. bytesEach must not be 0.
    const uint64_t n = Number();
    if (n > left() / bytesEach) ok_ = false;
    return ok_ ? n : 0;
  }
  void Skip(uint64_t n) {
    if (Has(n)) at_ += n;
  }
  // The sub-cursor covers the next n bytes and this cursor moves past them. If n does not fit,
  // only this cursor turns bad; the empty cursor returned still reports ok.
  HeaderCursor Take(uint64_t n) {
    const uint8_t* from = at_;
    Skip(n);
    return ok_ ? HeaderCursor(from, static_cast<size_t>(n)) : HeaderCursor(nullptr, 0);
  }
  void Fail() { ok_ = false; }

 private:
  // Sets at_ to end_ on failure, so left() becomes 0 and every later read also fails.
  bool Has(uint64_t n) {
    if (ok_ && n <= left()) return true;
    ok_ = false;
    at_ = end_;
    return false;
  }

  const uint8_t* at_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Bits come most significant first: bytes 0xA0 0x40 with count 10 set bits 0, 2 and 9. Once the
// cursor fails, the bits not yet read stay false.
std::vector<bool> ReadBits(HeaderCursor& c, uint64_t count) {
  std::vector<bool> bits(count);
  uint8_t byte = 0;
  for (uint64_t i = 0; i < count && c.ok(); ++i) {
    if (i % 8 == 0) byte = c.Byte();
    bits[i] = (byte & (0x80 >> (i % 8))) != 0;
  }
  return bits;
}

// An all-defined byte, then a bit vector unless it is set.
std::vector<bool> ReadDefined(HeaderCursor& c, uint64_t count) {
  // Keeps the vector's size tied to the bytes left. With 3 bytes left, any count above 32 is
  // refused before anything is allocated.
  if (count > c.left() * 8 + 8) {
    c.Fail();
    return {};
  }
  // Any nonzero byte means every item is defined and no bit vector follows.
  if (c.Byte() != 0) return std::vector<bool>(count, true);
  return ReadBits(c, count);
}

struct Digests {
  std::vector<bool> defined;
  std::vector<uint32_t> values;
};

// values lines up with defined; each undefined item keeps 0 and uses no bytes, and each defined
// one takes a little-endian 32-bit CRC.
Digests ReadDigests(HeaderCursor& c, uint64_t count) {
  Digests d;
  d.defined = ReadDefined(c, count);
  d.values.assign(d.defined.size(), 0);
  for (size_t i = 0; i < d.defined.size() && c.ok(); ++i) {
    if (d.defined[i]) d.values[i] = c.U32();
  }
  return d;
}

// The methods, by the ids 7z gives them; the branch filters also by their short ids.

// clang-format off
constexpr MethodInfo kMethods[] = {
  {0x00,       "Copy",      MethodInfo::kCodec,  Codec::kCopy,    FilterKind::kX86},
  {0x21,       "LZMA2",     MethodInfo::kCodec,  Codec::kLzma2,   FilterKind::kX86},
  {0x030101,   "LZMA",      MethodInfo::kCodec,  Codec::kLzma,    FilterKind::kX86},
  {0x040108,   "Deflate",   MethodInfo::kCodec,  Codec::kDeflate, FilterKind::kX86},
  {0x040202,   "BZip2",     MethodInfo::kCodec,  Codec::kBzip2,   FilterKind::kX86},
  {0x04f71101, "zstd",      MethodInfo::kCodec,  Codec::kZstd,    FilterKind::kX86},
  {0x03,       "Delta",     MethodInfo::kFilter, Codec::kCopy,    FilterKind::kDelta},
  {0x04,       "BCJ",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kX86},
  {0x03030103, "BCJ",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kX86},
  {0x05,       "PPC",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kPowerPc},
  {0x03030205, "PPC",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kPowerPc},
  {0x06,       "IA64",      MethodInfo::kFilter, Codec::kCopy,    FilterKind::kIa64},
  {0x03030401, "IA64",      MethodInfo::kFilter, Codec::kCopy,    FilterKind::kIa64},
  {0x07,       "ARM",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kArm},
  {0x03030501, "ARM",       MethodInfo::kFilter, Codec::kCopy,    FilterKind::kArm},
  {0x08,       "ARMT",      MethodInfo::kFilter, Codec::kCopy,    FilterKind::kArmThumb},
  {0x03030701, "ARMT",      MethodInfo::kFilter, Codec::kCopy,    FilterKind::kArmThumb},
  {0x09,       "SPARC",     MethodInfo::kFilter, Codec::kCopy,    FilterKind::kSparc},
  {0x03030805, "SPARC",     MethodInfo::kFilter, Codec::kCopy,    FilterKind::kSparc},
  {0x0a,       "ARM64",     MethodInfo::kFilter, Codec::kCopy,    FilterKind::kArm64},
  {0x06f10701, "7zAES",     MethodInfo::kEncryption, Codec::kCopy, FilterKind::kX86},
  {0x030401,   "PPMd",      MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
  {0x0303011b, "BCJ2",      MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
  {0x040109,   "Deflate64", MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
  {0x0b,       "RISCV",     MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
  {0x020302,   "Swap2",     MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
  {0x020304,   "Swap4",     MethodInfo::kOther,  Codec::kCopy,    FilterKind::kX86},
};
// clang-format on

}  // namespace

// A linear search that returns the first matching entry, or null for an id not in the table.
const MethodInfo* FindMethod(uint64_t id) {
  for (const MethodInfo& m : kMethods) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// An unknown id is printed in uppercase hexadecimal with no prefix, so 0x123 gives "123". Sixteen
// digits and the terminator fit in the buffer.
std::string MethodName(uint64_t id) {
  if (const MethodInfo* m = FindMethod(id)) return m->name;
  char text[24];
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(id));
  return text;
}

namespace {

bool ReadBlock(HeaderCursor& c, BlockInfo* b) {
  // Each coder costs at least two bytes, so Count(2) bounds the resize below.
  const uint64_t coders = c.Count(2);
  if (!c.ok() || coders == 0 || coders > kMaxCoders) return false;
  b->coders.resize(coders);
  for (CoderInfo& coder : b->coders) {
    const uint8_t flags = c.Byte();
    // An id longer than 8 bytes would not fit in the uint64_t.
    const unsigned idSize = flags & 0x0f;
    // 0x80 announced alternative methods, which no writer ever made.
    if (idSize > 8 || (flags & 0x80) != 0) return false;
    // The id is read big-endian: bytes 03 01 01 build 0x030101.
    for (unsigned i = 0; i < idSize; ++i) coder.id = (coder.id << 8) | c.Byte();
    // Without this flag the coder keeps the defaults from CoderInfo, one input and one output.
    if (flags & 0x10) {
      coder.ins = c.Number();
      coder.outs = c.Number();
      if (coder.ins > kMaxCoderStreams || coder.outs > kMaxCoderStreams || coder.outs == 0) {
        return false;
      }
    }
    if (flags & 0x20) {
      const uint64_t size = c.Count(1);
      // Count(1) has already checked size against the bytes left, so Take only fails when the
      // cursor is already bad. In that case properties stay empty.
      HeaderCursor p = c.Take(size);
      coder.properties.assign(p.at(), p.at() + p.left());
    }
    b->ins += coder.ins;
    b->outs += coder.outs;
  }
  // Every output but the block's own feeds an input, and at least one input is packed.
  if (!c.ok() || b->outs == 0 || b->ins < b->outs) return false;
  // There is one bind pair for every output except the block's final output.
  for (uint64_t i = 0; i + 1 < b->outs; ++i) {
    const uint64_t in = c.Number(), out = c.Number();
    if (in >= b->ins || out >= b->outs) return false;
    b->bindPairs.emplace_back(in, out);
  }
  // The inputs that no bind pair fills are packed. Example: LZMA feeding BCJ has ins 2 and outs 2
  // with one pair, which leaves 1 packed input.
  const uint64_t packed = b->ins - (b->outs - 1);
  // A single packed input is not stored in the header. It is found as the one input that no bind
  // pair names, and a header where two inputs are left unbound is refused.
  if (packed == 1) {
    for (uint64_t in = 0; in < b->ins; ++in) {
      const bool bound = std::any_of(b->bindPairs.begin(), b->bindPairs.end(),
                                     [in](const auto& p) { return p.first == in; });
      if (!bound) b->packedInputs.push_back(in);
    }
    if (b->packedInputs.size() != 1) return false;
  } else {
    for (uint64_t i = 0; i < packed; ++i) {
      const uint64_t in = c.Number();
      if (in >= b->ins) return false;
      b->packedInputs.push_back(in);
    }
  }
  return c.ok();
}

}  // namespace

// outSizes must already be filled, as ReadUnpackInfo does. If every output is bound, the size is
// 0.
uint64_t BlockSize(const BlockInfo& b) {
  for (uint64_t out = 0; out < b.outs; ++out) {
    const bool bound = std::any_of(b.bindPairs.begin(), b.bindPairs.end(),
                                   [out](const auto& p) { return p.second == out; });
    if (!bound) return b.outSizes[out];
  }
  return 0;
}

namespace {

bool ReadPackInfo(HeaderCursor& c, StreamsInfo* s) {
  s->packPos = c.Number();
  // Each pack size takes at least one byte.
  const uint64_t count = c.Count(1);
  for (;;) {
    const uint64_t id = c.Number();
    if (!c.ok()) return false;
    if (id == kEnd) break;
    if (id == kSize) {
      s->packSizes.resize(count);
      for (uint64_t& size : s->packSizes) size = c.Number();
    } else if (id == kCrc) {
      // Pack stream digests are read only to move past them.
      ReadDigests(c, count);
    } else {
      return false;
    }
  }
  // A nonzero count without a Size property is refused.
  return c.ok() && s->packSizes.size() == count;
}

bool ReadUnpackInfo(HeaderCursor& c, StreamsInfo* s) {
  if (c.Number() != kFolder) return false;
  // Each block takes at least two bytes.
  const uint64_t count = c.Count(2);
  if (c.Byte() != 0) return false;  // blocks kept elsewhere ("external"): never written
  s->blocks.resize(count);
  for (BlockInfo& b : s->blocks) {
    if (!ReadBlock(c, &b)) return false;
  }
  if (c.Number() != kCodersUnpackSize) return false;
  for (BlockInfo& b : s->blocks) {
    // Each size takes at least one byte, so this bounds the resize by what is left.
    if (b.outs > c.left()) return false;
    b.outSizes.resize(b.outs);
    for (uint64_t& size : b.outSizes) size = c.Number();
  }
  for (;;) {
    const uint64_t id = c.Number();
    if (!c.ok()) return false;
    if (id == kEnd) return true;
    if (id != kCrc) return false;
    // After a failure ReadDefined returns an empty vector, so the loop below only touches existing
    // blocks.
    const Digests d = ReadDigests(c, count);
    for (size_t i = 0; i < d.defined.size() && c.ok(); ++i) {
      s->blocks[i].hasCrc = d.defined[i];
      s->blocks[i].crc = d.values[i];
    }
  }
}

bool ReadSubStreamsInfo(HeaderCursor& c, StreamsInfo* s) {
  const size_t blocks = s->blocks.size();
  uint64_t id = c.Number();
  if (id == kNumUnpackStream) {
    // streamsPerBlock already holds one entry per block, preset to 1 by ReadStreamsInfo.
    for (uint64_t& n : s->streamsPerBlock) n = c.Number();
    id = c.Number();
  }
  // Every stream but the last of each block has its size stored: at least a byte each.
  uint64_t total = 0;
  for (uint64_t n : s->streamsPerBlock) {
    // Every stream of a block except its last costs at least one byte, so the check allows one
    // more than what is left. total is tested before it is added to, so the sum cannot overflow.
    if (n > c.left() + 1 || total > kMaxMembers) return false;
    total += n;
  }
  if (!c.ok() || total > kMaxMembers) return false;
  const bool sizesStored = id == kSize;
  for (size_t b = 0; b < blocks; ++b) {
    const uint64_t n = s->streamsPerBlock[b];
    // A block with no streams adds nothing to streamSizes.
    if (n == 0) continue;
    const uint64_t blockSize = BlockSize(s->blocks[b]);
    if (n > 1 && !sizesStored) return false;
    uint64_t sum = 0;
    for (uint64_t i = 0; i + 1 < n; ++i) {
      const uint64_t size = c.Number();
      // sum never goes past blockSize, so the subtraction cannot wrap. Example: a block of 100
      // with sizes 30 and 50 gives a third stream of 20.
      if (size > blockSize - sum) return false;
      sum += size;
      s->streamSizes.push_back(size);
    }
    s->streamSizes.push_back(blockSize - sum);
  }
  // The next property id is read here only after Size. Otherwise id still holds the one read
  // before.
  if (sizesStored) id = c.Number();

  // The CRCs: a block of one stream with a CRC of its own gives it to the stream; the digests
  // stored here are those of all other streams, in order.
  s->streamHasCrc.assign(s->streamSizes.size(), false);
  s->streamCrcs.assign(s->streamSizes.size(), 0);
  uint64_t unknown = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const uint64_t n = s->streamsPerBlock[b];
    if (!(n == 1 && s->blocks[b].hasCrc)) unknown += n;
  }
  Digests digests;
  // If CRC appears more than once, the last one read wins.
  while (c.ok() && id != kEnd) {
    if (id != kCrc) return false;
    digests = ReadDigests(c, unknown);
    id = c.Number();
  }
  size_t stream = 0, digest = 0;
  for (size_t b = 0; b < blocks; ++b) {
    const uint64_t n = s->streamsPerBlock[b];
    if (n == 1 && s->blocks[b].hasCrc) {
      s->streamHasCrc[stream] = true;
      s->streamCrcs[stream++] = s->blocks[b].crc;
      continue;
    }
    for (uint64_t i = 0; i < n; ++i, ++stream, ++digest) {
      // With no CRC property, digests is empty and these streams stay without a CRC.
      if (digest < digests.defined.size() && digests.defined[digest]) {
        s->streamHasCrc[stream] = true;
        s->streamCrcs[stream] = digests.values[digest];
      }
    }
  }
  return c.ok();
}

bool ReadStreamsInfo(HeaderCursor& c, StreamsInfo* s) {
  uint64_t id = c.Number();
  if (id == kPackInfo) {
    if (!ReadPackInfo(c, s)) return false;
    id = c.Number();
  }
  if (id == kUnpackInfo) {
    if (!ReadUnpackInfo(c, s)) return false;
    id = c.Number();
  }
  // This default of one stream per block is what ReadSubStreamsInfo reads over and what the else
  // branch relies on.
  s->streamsPerBlock.assign(s->blocks.size(), 1);
  if (id == kSubStreamsInfo) {
    if (!ReadSubStreamsInfo(c, s)) return false;
    id = c.Number();
  } else {
    for (const BlockInfo& b : s->blocks) {
      s->streamSizes.push_back(BlockSize(b));
      s->streamHasCrc.push_back(b.hasCrc);
      s->streamCrcs.push_back(b.crc);
    }
  }
  return c.ok() && id == kEnd;
}

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUtf8(uint32_t code, std::string* out) {
  // Example: U+00E9 becomes 0xC3 0xA9, and U+1F600 takes the four-byte branch.
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xc0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xe0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out->push_back(static_cast<char>(0xf0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// The names, one per member, each ending in a zero unit.
bool ReadNames(HeaderCursor& c, std::vector<SevenZipMember>* members) {
  // The leading byte must be 0 (names stored inline), and the UTF-16 units need an even length.
  if (c.Byte() != 0 || c.left() % 2 != 0) return false;
  for (SevenZipMember& m : *members) {
    for (;;) {
      // A name that runs past the end, or a member left without a name, fails.
      if (c.left() < 2) return false;
      uint32_t unit = c.Byte();
      unit |= uint32_t{c.Byte()} << 8;
      if (unit == 0) break;
      // The low surrogate is checked through the high byte of the next unit. Example: D83D then
      // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      if (unit >= 0xd800 && unit < 0xdc00 && c.left() >= 2 && c.at()[1] >= 0xdc &&
          c.at()[1] < 0xe0) {
        uint32_t low = c.Byte();
        low |= uint32_t{c.Byte()} << 8;
        unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      } else if (unit >= 0xd800 && unit < 0xe000) {
        unit = 0xfffd;
      }
      // Names are appended, so each member's name must start empty.
      AppendUtf8(unit, &m.name);
    }
  }
  return c.ok();
}

// FilesInfo, and the streams the members take.
bool ReadFilesInfo(HeaderCursor& c, const StreamsInfo& s, std::vector<SevenZipMember>* members) {
  const uint64_t count = c.Number();
  // Each member needs at least one bit of some property.
  if (!c.ok() || count > kMaxMembers || count > c.left() * 8) return false;
  members->resize(count);
  std::vector<bool> emptyStream(count, false), emptyFile;
  std::vector<bool> attributesDefined;
  std::vector<uint32_t> attributes(count, 0);
  for (;;) {
    const uint64_t id = c.Number();
    if (!c.ok()) return false;
    if (id == kEnd) break;
    const uint64_t size = c.Number();
    if (!c.ok() || size > c.left()) return false;
    // Each property is parsed only within its own declared size, so an unknown property is skipped
    // whole and a short one cannot read into the next.
    HeaderCursor p = c.Take(size);
    switch (id) {
      case kEmptyStream:
        emptyStream = ReadBits(p, count);
        break;
      case kEmptyFile:
        // EmptyFile has one bit per empty-stream member. If it comes before EmptyStream, it gets
        // no bits.
        emptyFile = ReadBits(p, std::count(emptyStream.begin(), emptyStream.end(), true));
        break;
      case kName:
        if (!ReadNames(p, members)) return false;
        break;
      case kWinAttributes:
        attributesDefined = ReadDefined(p, count);
        // Attributes stored outside the property are refused.
        if (p.Byte() != 0) return false;
        for (size_t i = 0; i < attributesDefined.size() && p.ok(); ++i) {
          if (attributesDefined[i]) attributes[i] = p.U32();
        }
        break;
      default:
        break;  // times, anti items, dummies and the rest: nothing a member's bytes need
    }
    if (!p.ok()) return false;
  }

  size_t stream = 0, empty = 0;
  size_t block = 0;
  uint64_t inBlock = 0;   // the streams of the block taken so far
  uint64_t offset = 0;    // where the next stream starts in the block
  for (size_t i = 0; i < count; ++i) {
    SevenZipMember& m = (*members)[i];
    // A member with no stream is a folder unless EmptyFile marks it as a file; a file with the
    // folder attribute is still a folder.
    if (emptyStream[i]) {
      const bool isFile = empty < emptyFile.size() && emptyFile[empty];
      m.isFolder = !isFile || (attributes[i] & kFolderAttribute) != 0;
      ++empty;
      continue;
    }
    // Moves past blocks whose streams are used up, including blocks with no streams. The offset
    // then restarts at 0.
    while (block < s.blocks.size() && inBlock == s.streamsPerBlock[block]) {
      ++block;
      inBlock = 0;
      offset = 0;
    }
    if (block == s.blocks.size()) return false;  // more members with data than streams
    m.hasStream = true;
    m.block = static_cast<uint32_t>(block);
    m.offset = offset;
    // stream counts only the members that have data, so it stays in step with streamSizes.
    m.size = s.streamSizes[stream];
    m.hasCrc = s.streamHasCrc[stream];
    m.crc = s.streamCrcs[stream];
    m.isFolder = (attributes[i] & kFolderAttribute) != 0;
    // The offset is measured within the block's decoded output.
    offset += m.size;
    ++inBlock;
    ++stream;
  }
  return true;
}

}  // namespace

HeaderKind ParseHeader(const uint8_t* data, size_t size, ParsedHeader* out) {
  HeaderCursor c(data, size);
  const uint64_t id = c.Number();
  // An encoded header is a bare StreamsInfo with no members; the caller decodes its block and
  // parses the result again.
  if (id == kEncodedHeader) {
    return ReadStreamsInfo(c, &out->streams) ? HeaderKind::kEncodedHeader : HeaderKind::kDamaged;
  }
  if (id != kHeader) return HeaderKind::kDamaged;
  uint64_t next = c.Number();
  if (next == kArchiveProperties) {
    // Each archive property is passed over by its stated size.
    for (uint64_t type = c.Number(); c.ok() && type != kEnd; type = c.Number()) {
      c.Skip(c.Number());
    }
    next = c.Number();
  }
  // This is returned as soon as the property is seen, without reading any further.
  if (next == kAdditionalStreamsInfo) return HeaderKind::kAdditionalStreams;
  if (next == kMainStreamsInfo) {
    if (!ReadStreamsInfo(c, &out->streams)) return HeaderKind::kDamaged;
    next = c.Number();
  }
  if (next == kFilesInfo) {
    if (!ReadFilesInfo(c, out->streams, &out->members)) return HeaderKind::kDamaged;
    next = c.Number();
  }
  return c.ok() && next == kEnd ? HeaderKind::kHeader : HeaderKind::kDamaged;
}

}  // namespace vorn::sevenzip
