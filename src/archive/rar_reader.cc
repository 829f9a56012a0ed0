// The RAR 2.x reader: the archive marker, the main header, the block walk, the member list and
// the extraction of one member by name.
#include "archive/rar_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/byte_loads.h"
#include "platform/system.h"

namespace vorn {
namespace {

// clang-format off
// The archive start and the blocks after it (all numbers little-endian):
//
//   marker        7 bytes   "Rar!" 1A 07 00, or "Keltra!"
//   main header  13 bytes   crc(2) type(1) flags(2) headerSize(2) reserved(2) reserved(4),
//                           then headerSize - 13 more bytes, passed over
//   block         7 bytes   crc(2) type(1) flags(2) headerSize(2)
//                           [addedSize(4) when flags & 0x8000]; the block takes
//                           headerSize (+ addedSize) bytes
//   file header  32 bytes   block header, packedSize(4 = addedSize) unpackedSize(4) hostOs(1)
//   (type 0x74)             fileCrc(4) fileTime(4) unpackVersion(1) method(1) nameSize(2)
//                           attributes(4), then nameSize bytes of name, then the packed data
// clang-format on
constexpr char kRarMarker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr char kAlternativeMarker[7] = {'K', 'e', 'l', 't', 'r', 'a', '!'};
constexpr size_t kMarkerSize = 7;
constexpr size_t kMainHeaderSize = 13;
constexpr size_t kFileHeaderSize = 32;
constexpr uint32_t kNameCap = 259;
constexpr uint32_t kMinimumBlockSize = 7;

constexpr uint8_t kFileBlock = 0x74;
constexpr uint16_t kSolidArchive = 0x0008;
constexpr uint16_t kAddedSize = 0x8000;
constexpr uint16_t kContinuesSolid = 0x0010;
constexpr uint16_t kEncrypted = 0x0004;
constexpr uint8_t kStoredMethod = 0x30;
constexpr uint8_t kLastMethod = 0x35;  // compressed members carry 0x31..0x35, fastest to best
constexpr uint8_t kLowestVersion = 13;
constexpr uint8_t kHighestVersion = 20;

enum class Block { kNothing, kFile };

// One archive read in order, from where the last read or move left off, and the header the block
// walk found last. Block positions are signed 32-bit values: a block or member data that would
// start at 2 GiB or beyond is not looked for.
class RarArchive {
 public:
  explicit RarArchive(ByteSource& bytes) : bytes_(bytes) {}

  uint16_t mainFlags() const { return mainFlags_; }
  const RarEntry& entry() const { return entry_; }
  uint16_t entryFlags() const { return entryFlags_; }
  ByteSource& bytes() const { return bytes_; }
  uint64_t position() const { return position_; }

  // Reads up to size bytes from the current position and moves past them.
  size_t Read(void* into, size_t size) {
    const size_t got = bytes_.ReadAt(position_, into, size);
    position_ += got;
    return got;
  }

  // The marker test. False refuses the archive.
  bool ReadStart() {
    char marker[kMarkerSize];
    if (Read(marker, kMarkerSize) != kMarkerSize) return false;
    if (std::memcmp(marker, kRarMarker, kMarkerSize) != 0 &&
        std::memcmp(marker, kAlternativeMarker, kMarkerSize) != 0) {
      return true;  // not refused: the walk starts here, at offset 7, with no main header
    }
    uint8_t header[kMainHeaderSize];
    if (Read(header, kMainHeaderSize) != kMainHeaderSize) return false;
    mainFlags_ = LoadLe16(header + 3);
    // A header size below 13 moves back, at most to offset 7.
    position_ = position_ + LoadLe16(header + 5) - kMainHeaderSize;
    return true;
  }

  // The block walk from the current position: passes over blocks of other types by their size,
  // sub-blocks (type 0x77: extended attributes, owners) among them, and stops at a file header
  // (its name read, the position right after the name bytes).
  Block Walk() {
    for (;;) {
      blockStart_ = static_cast<int32_t>(position_);
      uint8_t header[kFileHeaderSize] = {};
      if (Read(header, kFileHeaderSize) == 0) return Block::kNothing;
      const uint8_t type = header[2];
      const uint16_t flags = LoadLe16(header + 3);
      const uint16_t headerSize = LoadLe16(header + 5);
      const uint32_t packedSize = LoadLe32(header + 7);
      if (headerSize < kMinimumBlockSize) return Block::kNothing;
      // Computed in 32 bits and compared as a signed value, so a huge added size that wraps
      // around cannot send the walk backwards.
      uint32_t next = static_cast<uint32_t>(blockStart_) + headerSize;
      if (flags & kAddedSize) next += packedSize;
      nextBlock_ = static_cast<int32_t>(next);
      dataStart_ = static_cast<int32_t>(static_cast<uint32_t>(blockStart_) + headerSize);
      if (nextBlock_ <= blockStart_) return Block::kNothing;
      if (type == kFileBlock) {
        DecodeFileHeader(header);
        return Block::kFile;
      }
      if (!MoveToNextBlock()) return Block::kNothing;
    }
  }

  bool MoveToNextBlock() { return MoveTo(nextBlock_); }
  // The start of the block after the one the walk found last; never negative.
  uint32_t nextBlock() const { return static_cast<uint32_t>(nextBlock_); }

  // Takes the walk up at position, in an archive whose start gave mainFlags, instead of
  // reading the start.
  void ResumeAt(uint32_t position, uint16_t mainFlags) {
    position_ = position;
    mainFlags_ = mainFlags;
  }

  // A member's data follows its whole header, whose size the header gives: a file comment or
  // other fields after the name, or the part of a name past the 259 bytes kept, come before it.
  bool MoveToData() { return MoveTo(dataStart_); }

 private:
  void DecodeFileHeader(const uint8_t* header) {
    entryFlags_ = LoadLe16(header + 3);
    entry_ = RarEntry();
    entry_.packedSize = LoadLe32(header + 7);
    entry_.unpackedSize = LoadLe32(header + 11);
    entry_.hostOs = header[15];
    entry_.fileCrc = LoadLe32(header + 16);
    entry_.fileTime = LoadLe32(header + 20);
    entry_.unpackVersion = header[24];
    entry_.method = header[25];
    const uint16_t nameSize = LoadLe16(header + 26);
    entry_.attributes = LoadLe32(header + 28);
    entry_.nameSize = static_cast<uint16_t>(nameSize < kNameCap ? nameSize : kNameCap);
    char name[kNameCap + 1] = {};
    if (entry_.nameSize > 0) Read(name, entry_.nameSize);
    entry_.name = name;  // up to the first zero byte
  }

  bool MoveTo(int32_t position) {
    if (position < 0) return false;
    position_ = static_cast<uint64_t>(position);
    return true;
  }

  ByteSource& bytes_;
  uint64_t position_ = 0;
  uint16_t mainFlags_ = 0;
  int32_t blockStart_ = 0;
  int32_t nextBlock_ = 0;
  int32_t dataStart_ = 0;
  uint16_t entryFlags_ = 0;
  RarEntry entry_;
};

// The output buffer. It is not cleared: the decoder writes it from the start, and a member that
// does not fill it fails its extraction. A buffer of megabytes is offered to the kernel for huge
// pages in its 2 MiB-aligned interior, which spares most of the page faults of filling it for
// the first time.
std::unique_ptr<uint8_t[]> AllocateOutput(uint32_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (buffer && size >= (4u << 20)) AdviseHugePages(buffer.get(), size);
  return buffer;
}

// The name filter's bits: three positions of 20 bits from a 64-bit FNV-1a hash of the name.
constexpr uint32_t kFilterBits = 1u << 20;
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325u;
constexpr uint64_t kFnvPrime = 0x100000001b3u;

uint64_t NameHash(const std::string& name) {
  uint64_t hash = kFnvOffset;
  for (const char c : name) {
    hash = (hash ^ static_cast<uint8_t>(c)) * kFnvPrime;
  }
  return hash;
}

template <typename Fn>
void ForEachFilterBit(const std::string& name, Fn fn) {
  const uint64_t hash = NameHash(name);
  for (int k = 0; k < 3; ++k)
    fn(static_cast<uint32_t>(hash >> (20 * k)) & (kFilterBits - 1));
}

// Whether a member can be unpacked at all, judged from its file header alone: its data is not
// encrypted, its unpack version lies in 13..20, its method is known, and a compressed member is
// of version 20, as versions 13 and 15 name the older algorithm of RAR 1.x, which the decoder
// does not know.
RarFault UnpackableFault(const RarEntry& entry, uint16_t flags) {
  if (flags & kEncrypted) return RarFault::kEncrypted;
  if (entry.unpackVersion < kLowestVersion || entry.unpackVersion > kHighestVersion) {
    return RarFault::kUnpackVersion;
  }
  if (entry.method < kStoredMethod || entry.method > kLastMethod) return RarFault::kUnknownMethod;
  if (entry.method != kStoredMethod && entry.unpackVersion != kHighestVersion) {
    return RarFault::kUnpackVersion;
  }
  return RarFault::kNone;
}

// Sets *status to the fault, if any, for the member; false when there is one.
bool Admit(RarFault fault, const RarEntry& entry, RarStatus* status) {
  if (fault == RarFault::kNone) return true;
  status->fault = fault;
  status->member = entry;
  return false;
}

}  // namespace

void RarNameFilter::Clear() {
  if (empty_) return;
  std::fill(bits_.begin(), bits_.end(), 0);
  empty_ = true;
}

void RarNameFilter::Add(const std::string& normalName) {
  if (bits_.empty()) bits_.assign(kFilterBits / 64, 0);
  ForEachFilterBit(normalName,
                   [this](uint32_t bit) { bits_[bit / 64] |= uint64_t{1} << (bit % 64); });
  empty_ = false;
}

bool RarNameFilter::Contains(const std::string& normalName) const {
  if (empty_) return false;
  bool all = true;
  ForEachFilterBit(normalName, [this, &all](uint32_t bit) {
    if ((bits_[bit / 64] & (uint64_t{1} << (bit % 64))) == 0) all = false;
  });
  return all;
}

std::string NormalizeRarName(const std::string& name) {
  std::string normal = name;
  for (char& c : normal) {
    if (c == '/' || c == '\\') {
      c = '_';
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return normal;
}

int RarListMembers(ByteSource& bytes, RarMemberList* list) {
  list->clear();
  RarArchive archive(bytes);
  if (!archive.ReadStart()) return 0;
  // The list is capped as a ZIP directory is by its 16-bit count, so that an archive of tiny
  // headers cannot make it grow with the file.
  while (list->size() < kMaxRarMembers && archive.Walk() == Block::kFile) {
    list->push_back(archive.entry());
    if (!archive.MoveToNextBlock()) break;
  }
  return static_cast<int>(list->size());
}

void RarFreeMembers(RarMemberList* list) {
  list->clear();
  list->shrink_to_fit();
}

void RarReader::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

RarReader::RarReader() : decoder_(std::make_unique<RarDecoder>()) {}

RarReader::~RarReader() = default;

bool RarReader::ExtractMember(ByteSource& bytes, const std::string& memberName,
                              uint32_t maxUnpacked, RarExtraction* out) {
  std::unique_ptr<uint8_t[]> own;
  const bool extracted = ExtractMember(
      bytes, memberName, maxUnpacked,
      [&own](uint32_t size) {
        own = AllocateOutput(size);
        return own.get();
      },
      out);
  if (extracted) out->buffer = std::move(own);
  return extracted;
}

void RarReader::Remember(ByteSource& bytes) {
  place_ = Place();
  place_.bytes = &bytes;
}

void RarReader::Forget() { place_ = Place(); }

bool RarReader::ExtractMember(ByteSource& bytes, const std::string& memberName,
                              uint32_t maxUnpacked, const RarOutputFor& outputFor,
                              RarExtraction* out) {
  out->buffer.reset();
  out->size = 0;
  out->length = 0;
  out->status = RarStatus();
  const bool remembered = place_.bytes == &bytes;
  if (!remembered) place_ = Place();
  const std::string wantedName = NormalizeRarName(memberName);
  // A member of the name among those passed: the first of the name may lie before the place.
  const bool resume = remembered && place_.valid && !passedNames_.Contains(wantedName);
  place_.valid = false;  // until this extraction succeeds

  RarArchive archive(bytes);
  if (resume) {
    archive.ResumeAt(place_.nextBlock, place_.mainFlags);
  } else if (!archive.ReadStart()) {
    return false;
  }
  const bool solid = (archive.mainFlags() & kSolidArchive) != 0;
  // The window is the reader's from its first extraction on, cleared where the last one wrote
  // unless this one continues that one's solid stream.
  if (!window_) {
    window_.reset(static_cast<uint8_t*>(std::calloc(kRarWindowSize, 1)));
    if (!window_) return false;
    decoder_->WindowCleared();
  } else if (!(resume && solid)) {
    decoder_->ClearWindow(window_.get());
  }
  uint8_t* const window = window_.get();
  if (remembered && !resume) passedNames_.Clear();

  uint8_t* output = nullptr;
  uint32_t produced = 0;
  for (Block block = archive.Walk(); block == Block::kFile; block = archive.Walk()) {
    const RarEntry& entry = archive.entry();
    const std::string normalName = NormalizeRarName(entry.name);
    if (remembered) passedNames_.Add(normalName);
    const bool wanted = normalName == wantedName;
    if (wanted) {
      if (entry.unpackedSize > maxUnpacked) return false;
      output = outputFor(entry.unpackedSize);
      if (output == nullptr && entry.unpackedSize > 0) return false;
    }
    if (solid || wanted) {
      if (!archive.MoveToData()) return false;
      if (!Admit(UnpackableFault(entry, archive.entryFlags()), entry, &out->status)) return false;
      if (entry.method == kStoredMethod) {
        if (wanted) {
          const uint32_t size = std::min(entry.unpackedSize, entry.packedSize);
          if (size > 0) produced = static_cast<uint32_t>(archive.Read(output, size));
        }
      } else {
        uint32_t ignored = 0;
        decoder_->DecodeMember(archive.bytes(), archive.position(), entry.packedSize,
                               entry.unpackedSize,
                               (archive.entryFlags() & kContinuesSolid) != 0, wanted, window,
                               wanted ? output : nullptr, wanted ? &produced : &ignored);
      }
    }
    if (wanted) {
      const RarFault fault =
          produced < entry.unpackedSize ? RarFault::kDamagedData : RarFault::kNone;
      if (!Admit(fault, entry, &out->status)) return false;
      out->size = entry.unpackedSize;
      out->length = produced;
      if (remembered) {
        place_.valid = true;
        place_.mainFlags = archive.mainFlags();
        place_.nextBlock = archive.nextBlock();
      }
      return true;
    }
    if (!archive.MoveToNextBlock()) return false;
  }
  return false;
}

}  // namespace vorn
