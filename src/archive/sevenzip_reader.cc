// The 7z container. Integers are little-endian unless said otherwise.
//
//   signature header (32 bytes at offset 0)
//     0   6  '7' 'z' BC AF 27 1C
//     6   2  format version, major (0) and minor
//     8   4  CRC-32 of bytes 12..31
//    12   8  offset of the header, from byte 32
//    20   8  size of the header
//    28   4  CRC-32 of the header
//   packed streams, from byte 32: the blocks' packed data, one stream after another
//   header
//
// The header (see sevenzip_header.h) lists the blocks, where their packed streams lie and how
// they are decoded, and the members.
#include "archive/sevenzip_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "archive/sevenzip_header.h"
#include "core/byte_loads.h"
#include "ident/crc32.h"

namespace vorn {
namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xbc, 0xaf, 0x27, 0x1c};
constexpr uint64_t kSignatureHeaderSize = 32;
// An encoded header inside an encoded header is allowed this deep.
constexpr int kMaxHeaderNesting = 4;
// A header is read whole into memory: one larger than this is refused. 7-Zip's headers take
// about 100 bytes a member.
constexpr uint64_t kMaxHeaderSize = uint64_t{64} << 20;
std::unique_ptr<uint8_t[]> AllocateHeader(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
}

SevenZipStatus Failure(std::string reason, SevenZipAdvice advice) {
  return {std::move(reason), advice};
}

SevenZipStatus Damaged() { return Failure("Damaged header", SevenZipAdvice::kCorrupt); }

SevenZipStatus FromFault(StreamFault fault, const std::string& prefix, const char* method) {
  switch (fault) {
    case StreamFault::kTruncated:
      return Failure("Unexpected end of archive", SevenZipAdvice::kCorrupt);
    case StreamFault::kUnsupported:
      return Failure(prefix + "unsupported " + method + " settings", SevenZipAdvice::kUnsupported);
    case StreamFault::kNoMemory:
      return Failure(prefix + "out of memory", SevenZipAdvice::kUnsupported);
    case StreamFault::kNone:
    case StreamFault::kDamaged:
      break;
  }
  return Failure(prefix + "damaged data", SevenZipAdvice::kCorrupt);
}

}  // namespace

// A block as the reader decodes it: where its packed bytes lie, its decoder chain, or why it
// has none.
struct SevenZipBlock {
  uint64_t packOffset = 0;
  uint64_t packSize = 0;
  uint64_t size = 0;
  bool hasCrc = false;
  uint32_t crc = 0;
  DecoderPlan plan;
  const char* codecName = "";
  std::string refusal;  // non-empty: the reason it cannot be decoded
  SevenZipAdvice refusalAdvice = SevenZipAdvice::kNone;
};

namespace {

// Understands a block's coders: a chain of one coder with one input and one output each, the
// codec reading the packed stream and the filters after it. Anything else is refused with the
// method it names.
void ResolveChain(const sevenzip::BlockInfo& info, SevenZipBlock* block);

}  // namespace

SevenZipStatus SevenZipFileStatus(FileSourceError error) {
  switch (error) {
    case FileSourceError::kNone:
      break;
    case FileSourceError::kCannotOpen:
      return Failure("Opening for reading", SevenZipAdvice::kFilesystemCorrupt);
    case FileSourceError::kCannotSeek:
      return Failure("Seeking to end", SevenZipAdvice::kFilesystemCorrupt);
    case FileSourceError::kNoSize:
      return Failure("Get file size", SevenZipAdvice::kFilesystemCorrupt);
  }
  return {};
}

SevenZipArchive::SevenZipArchive(ByteSource& bytes, const ZlibFunctions& zlib)
    : bytes_(bytes), zlib_(zlib) {}
SevenZipArchive::~SevenZipArchive() = default;

namespace {

void ResolveChain(const sevenzip::BlockInfo& info, SevenZipBlock* block) {
  auto refuse = [block](std::string why, SevenZipAdvice advice) {
    block->refusal = std::move(why);
    block->refusalAdvice = advice;
  };
  for (const sevenzip::CoderInfo& coder : info.coders) {
    const sevenzip::MethodInfo* m = sevenzip::FindMethod(coder.id);
    if (m != nullptr && m->role == sevenzip::MethodInfo::kEncryption) {
      return refuse("encrypted", SevenZipAdvice::kUnsupported);
    }
  }
  for (const sevenzip::CoderInfo& coder : info.coders) {
    const sevenzip::MethodInfo* m = sevenzip::FindMethod(coder.id);
    if (m == nullptr || m->role == sevenzip::MethodInfo::kOther) {
      return refuse("unsupported method " + sevenzip::MethodName(coder.id), SevenZipAdvice::kUnsupported);
    }
  }
  const auto chainRefused = [&] {
    refuse("unsupported chain of methods", SevenZipAdvice::kUnsupported);
  };
  if (info.packedInputs.size() != 1) return chainRefused();
  for (const sevenzip::CoderInfo& coder : info.coders) {
    if (coder.ins != 1 || coder.outs != 1) return chainRefused();
  }
  // From the coder whose output is the block's down to the one that reads the packed stream:
  // with one input and one output each, coder i's input is in index i and its output out index i.
  uint64_t top = info.outs;
  for (uint64_t out = 0; out < info.outs; ++out) {
    const bool bound = std::any_of(info.bindPairs.begin(), info.bindPairs.end(),
                                   [out](const auto& p) { return p.second == out; });
    if (!bound) top = out;
  }
  std::vector<const sevenzip::CoderInfo*> chain;  // top first
  for (uint64_t coder = top; chain.size() <= info.coders.size();) {
    chain.push_back(&info.coders[coder]);
    const auto pair = std::find_if(info.bindPairs.begin(), info.bindPairs.end(),
                                   [coder](const auto& p) { return p.first == coder; });
    if (pair == info.bindPairs.end()) break;
    coder = pair->second;
  }
  // The last coder of the chain reads the packed stream, and every coder is in the chain.
  const uint64_t bottomIndex = static_cast<uint64_t>(chain.back() - info.coders.data());
  if (chain.size() != info.coders.size() || info.packedInputs[0] != bottomIndex) {
    return chainRefused();
  }
  const sevenzip::CoderInfo& bottom = *chain.back();
  const sevenzip::MethodInfo& codec = *sevenzip::FindMethod(bottom.id);
  if (codec.role != sevenzip::MethodInfo::kCodec) return chainRefused();
  DecoderPlan& plan = block->plan;
  plan.codec = codec.codec;
  plan.properties = bottom.properties;
  plan.unpackedSize = info.outSizes[bottomIndex];
  block->codecName = codec.name;
  for (size_t i = chain.size() - 1; i-- > 0;) {
    const sevenzip::CoderInfo& coder = *chain[i];
    const sevenzip::MethodInfo& m = *sevenzip::FindMethod(coder.id);
    const uint64_t index = static_cast<uint64_t>(chain[i] - info.coders.data());
    // Filters keep the length; a method there that does not is another chain than this reader
    // decodes.
    if (m.role != sevenzip::MethodInfo::kFilter || info.outSizes[index] != plan.unpackedSize) {
      return chainRefused();
    }
    FilterStep f;
    f.kind = m.filter;
    const std::vector<uint8_t>& p = coder.properties;
    if (m.filter == FilterKind::kDelta) {
      if (p.size() != 1) return refuse("unsupported Delta settings", SevenZipAdvice::kUnsupported);
      f.value = p[0] + 1u;
    } else if (p.size() == 4) {
      f.value = LoadLe32(p.data());
    } else if (!p.empty()) {
      return refuse(std::string("unsupported ") + m.name + " settings",
                    SevenZipAdvice::kUnsupported);
    }
    plan.filters.push_back(f);
  }
}

}  // namespace

std::unique_ptr<SevenZipArchive> SevenZipArchive::Open(ByteSource& bytes,
                                                       const ZlibFunctions& zlib,
                                                       SevenZipStatus* status) {
  *status = SevenZipStatus();
  std::unique_ptr<SevenZipArchive> archive(new (std::nothrow) SevenZipArchive(bytes, zlib));
  if (archive == nullptr) return nullptr;
  const uint64_t fileSize = bytes.Size();
  auto fail = [status](SevenZipStatus why) {
    *status = std::move(why);
    return nullptr;
  };
  if (fileSize == 0) return fail(Failure("Empty file", SevenZipAdvice::kCorrupt));
  uint8_t start[kSignatureHeaderSize] = {};
  const size_t got = bytes.ReadAt(0, start, sizeof start);
  if (std::memcmp(start, kSignature, std::min(got, sizeof kSignature)) != 0 ||
      got < sizeof kSignature) {
    return fail(Failure("Not a 7z archive", SevenZipAdvice::kCorrupt));
  }
  if (got < sizeof start) {
    return fail(Failure("Unexpected end of archive", SevenZipAdvice::kCorrupt));
  }
  if (start[6] != 0) return fail(Failure("Version too new", SevenZipAdvice::kUnsupported));
  if (Crc32(0, start + 12, 20) != LoadLe32(start + 8)) {
    return fail(Failure("Bad CRC-32 of the start header", SevenZipAdvice::kCorrupt));
  }
  const uint64_t headerOffset = LoadLe64(start + 12);
  const uint64_t headerSize = LoadLe64(start + 20);
  if (headerSize == 0) return archive;  // an archive of no members
  const uint64_t space = fileSize - kSignatureHeaderSize;
  if (headerOffset > space || headerSize > space - headerOffset) {
    return fail(Failure("Unexpected end of archive", SevenZipAdvice::kCorrupt));
  }
  if (headerSize > kMaxHeaderSize) {
    return fail(Failure("Header too large", SevenZipAdvice::kUnsupported));
  }
  std::unique_ptr<uint8_t[]> header = AllocateHeader(static_cast<size_t>(headerSize));
  if (header == nullptr) return fail(Failure("Out of memory", SevenZipAdvice::kUnsupported));
  if (bytes.ReadAt(kSignatureHeaderSize + headerOffset, header.get(), headerSize) != headerSize) {
    return fail(Failure("Unexpected end of archive", SevenZipAdvice::kCorrupt));
  }
  if (Crc32(0, header.get(), static_cast<size_t>(headerSize)) != LoadLe32(start + 28)) {
    return fail(Failure("Bad CRC-32 of the header", SevenZipAdvice::kCorrupt));
  }
  size_t size = static_cast<size_t>(headerSize);

  // Where a stream info's packed streams lie, each checked against the file.
  auto placeBlocks = [&](const sevenzip::StreamsInfo& s, std::vector<SevenZipBlock>* blocks) {
    uint64_t at = s.packPos;
    if (at > space) return false;
    std::vector<uint64_t> starts;
    for (uint64_t packSize : s.packSizes) {
      if (packSize > space - at) return false;
      starts.push_back(kSignatureHeaderSize + at);
      at += packSize;
    }
    size_t packed = 0;
    for (const sevenzip::BlockInfo& info : s.blocks) {
      SevenZipBlock b;
      if (packed + info.packedInputs.size() > s.packSizes.size()) return false;
      b.packOffset = starts[packed];
      b.packSize = s.packSizes[packed];
      packed += info.packedInputs.size();
      b.size = sevenzip::BlockSize(info);
      b.hasCrc = info.hasCrc;
      b.crc = info.crc;
      ResolveChain(info, &b);
      blocks->push_back(std::move(b));
    }
    return true;
  };

  for (int nesting = 0;; ++nesting) {
    sevenzip::ParsedHeader parsed;
    const sevenzip::HeaderKind kind = sevenzip::ParseHeader(header.get(), size, &parsed);
    if (kind == sevenzip::HeaderKind::kAdditionalStreams) {
      return fail(Failure("Additional streams not supported", SevenZipAdvice::kUnsupported));
    }
    if (kind == sevenzip::HeaderKind::kHeader) {
      if (!placeBlocks(parsed.streams, &archive->blocks_)) return fail(Damaged());
      archive->members_ = std::move(parsed.members);
      return archive;
    }
    if (kind != sevenzip::HeaderKind::kEncodedHeader || nesting == kMaxHeaderNesting) {
      return fail(Damaged());
    }

    // The header packed in a block of its own.
    std::vector<SevenZipBlock> blocks;
    if (parsed.streams.blocks.size() != 1 || !placeBlocks(parsed.streams, &blocks)) {
      return fail(Damaged());
    }
    SevenZipBlock& b = blocks[0];
    if (!b.refusal.empty()) {
      return fail(Failure(b.refusal == "encrypted" ? b.refusal : "Header: " + b.refusal,
                          b.refusalAdvice));
    }
    if (b.size > kMaxHeaderSize) {
      return fail(Failure("Header too large", SevenZipAdvice::kUnsupported));
    }
    std::unique_ptr<uint8_t[]> decoded = AllocateHeader(static_cast<size_t>(b.size));
    if (decoded == nullptr) return fail(Failure("Out of memory", SevenZipAdvice::kUnsupported));
    StreamFault fault = StreamFault::kNone;
    std::unique_ptr<ByteStream> stream =
        MakeDecoderChain(b.plan, RangeStream(bytes, b.packOffset, b.packSize), zlib, &fault);
    if (stream != nullptr && !ReadFull(*stream, decoded.get(), static_cast<size_t>(b.size))) {
      fault = stream->fault() != StreamFault::kNone ? stream->fault() : StreamFault::kDamaged;
    }
    if (stream == nullptr || fault != StreamFault::kNone) {
      return fail(FromFault(fault, "Header: ", b.codecName));
    }
    if (b.hasCrc && Crc32(0, decoded.get(), static_cast<size_t>(b.size)) != b.crc) {
      return fail(Failure("Bad CRC-32 of the header", SevenZipAdvice::kCorrupt));
    }
    header = std::move(decoded);
    size = static_cast<size_t>(b.size);
  }
}

bool SevenZipArchive::ReadMember(size_t index, uint8_t* destination, SevenZipStatus* status,
                                 const PieceFn& onPiece) {
  *status = SevenZipStatus();
  const SevenZipMember& m = members_[index];
  if (!m.hasStream || m.size == 0) return true;
  const SevenZipBlock& b = blocks_[m.block];
  const std::string prefix = m.name + ": ";
  if (!b.refusal.empty()) {
    *status = Failure(prefix + b.refusal, b.refusalAdvice);
    return false;
  }
  if (stream_ == nullptr || streamBlock_ != m.block || streamAt_ > m.offset) {
    StreamFault fault = StreamFault::kNone;
    stream_ = MakeDecoderChain(b.plan, RangeStream(bytes_, b.packOffset, b.packSize), zlib_,
                               &fault);
    if (stream_ == nullptr) {
      *status = FromFault(fault, prefix, b.codecName);
      return false;
    }
    streamBlock_ = m.block;
    streamAt_ = 0;
  }
  bool read = SkipBytes(*stream_, m.offset - streamAt_);
  for (size_t done = 0; read && done < m.size;) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(kSevenZipPiece, m.size - done));
    read = ReadFull(*stream_, destination + done, piece);
    if (read && onPiece) onPiece(destination + done, piece);
    done += piece;
  }
  if (!read) {
    const StreamFault fault =
        stream_->fault() != StreamFault::kNone ? stream_->fault() : StreamFault::kDamaged;
    *status = FromFault(fault, prefix, b.codecName);
    stream_.reset();
    return false;
  }
  streamAt_ = m.offset + m.size;
  return true;
}

}  // namespace vorn
