// The RAR 2.x reader: the archive marker, the main header, the block walk, the member list and
// the extraction of one member by name.
#include "archive/rar_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/byte_loads.h"
#include "platform/platform.h"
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
constexpr uint8_t kSubBlock = 0x77;
constexpr uint16_t kSolidArchive = 0x0008;
constexpr uint16_t kAddedSize = 0x8000;
constexpr uint16_t kContinuesSolid = 0x0010;
constexpr uint8_t kStoredMethod = 0x30;
constexpr uint8_t kLowestVersion = 13;
constexpr uint8_t kHighestVersion = 20;

// Closes the archive on every way out.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

enum class Block { kNothing, kFile, kSubBlock };

// One open archive and the header the block walk found last.
class RarArchive {
 public:
  explicit RarArchive(std::FILE* file) : file_(file) {}

  uint16_t mainFlags() const { return mainFlags_; }
  const RarEntry& entry() const { return entry_; }
  uint16_t entryFlags() const { return entryFlags_; }
  std::FILE* file() const { return file_; }

  // The marker test. False refuses the archive.
  bool ReadStart() {
    char marker[kMarkerSize];
    if (std::fread(marker, 1, kMarkerSize, file_) != kMarkerSize) return false;
    if (std::memcmp(marker, kRarMarker, kMarkerSize) != 0 &&
        std::memcmp(marker, kAlternativeMarker, kMarkerSize) != 0) {
      return true;  // not refused: the walk starts here, at offset 7, with no main header
    }
    uint8_t header[kMainHeaderSize];
    if (std::fread(header, 1, kMainHeaderSize, file_) != kMainHeaderSize) return false;
    mainFlags_ = LoadLe16(header + 3);
    const long rest = static_cast<long>(LoadLe16(header + 5)) - static_cast<long>(kMainHeaderSize);
    std::fseek(file_, rest, SEEK_CUR);
    return true;
  }

  // The block walk from the current position: passes over blocks of other types, stops at a
  // file header (its name read, the stream right after the name bytes) or a sub-block.
  Block Walk() {
    for (;;) {
      const long start = std::ftell(file_);
      if (start < 0) return Block::kNothing;
      blockStart_ = static_cast<int32_t>(start);
      uint8_t header[kFileHeaderSize] = {};
      if (std::fread(header, 1, kFileHeaderSize, file_) == 0) return Block::kNothing;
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
      if (type == kSubBlock) return Block::kSubBlock;
      if (!MoveToNextBlock()) return Block::kNothing;
    }
  }

  bool MoveToNextBlock() { return std::fseek(file_, nextBlock_, SEEK_SET) == 0; }

  // A member's data follows its whole header, whose size the header gives: a file comment or
  // other fields after the name, or the part of a name past the 259 bytes kept, come before it.
  bool MoveToData() { return std::fseek(file_, dataStart_, SEEK_SET) == 0; }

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
    if (entry_.nameSize > 0) std::fread(name, 1, entry_.nameSize, file_);
    entry_.name = name;  // up to the first zero byte
  }

  std::FILE* file_;
  uint16_t mainFlags_ = 0;
  int32_t blockStart_ = 0;
  int32_t nextBlock_ = 0;
  int32_t dataStart_ = 0;
  uint16_t entryFlags_ = 0;
  RarEntry entry_;
};

FileHandle OpenArchive(Platform& platform, const std::string& path) {
  return FileHandle(platform.OpenFile(path, "rb"));
}

// The output buffer. It is not cleared up front: the decoder writes it from the start, and only
// the bytes it did not reach are cleared afterwards. A buffer of megabytes is offered to the
// kernel for huge pages in its 2 MiB-aligned interior, which spares most of the page faults of
// filling it for the first time.
std::unique_ptr<uint8_t[]> AllocateOutput(uint32_t size) {
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (buffer && size >= (4u << 20)) AdviseHugePages(buffer.get(), size);
  return buffer;
}

}  // namespace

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

int RarListMembers(Platform& platform, const std::string& path, RarMemberList* list) {
  list->clear();
  FileHandle file = OpenArchive(platform, path);
  if (!file) return 0;
  RarArchive archive(file.get());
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

RarReader::RarReader(Platform& platform)
    : platform_(platform), decoder_(std::make_unique<RarDecoder>()) {}

RarReader::~RarReader() = default;

bool RarReader::ExtractMember(const std::string& path, const std::string& memberName,
                              uint32_t maxUnpacked, RarExtraction* out) {
  std::unique_ptr<uint8_t[]> own;
  const bool extracted = ExtractMember(
      path, memberName, maxUnpacked,
      [&own](uint32_t size) {
        own = AllocateOutput(size);
        return own.get();
      },
      out);
  if (extracted) out->buffer = std::move(own);
  return extracted;
}

bool RarReader::ExtractMember(const std::string& path, const std::string& memberName,
                              uint32_t maxUnpacked, const RarOutputFor& outputFor,
                              RarExtraction* out) {
  out->buffer.reset();
  out->size = 0;
  out->length = 0;
  FileHandle file = OpenArchive(platform_, path);
  if (!file) return false;
  RarArchive archive(file.get());
  if (!archive.ReadStart()) return false;
  // The window is the reader's from its first extraction on, cleared where the last one wrote.
  if (window_) {
    decoder_->ClearWindow(window_.get());
  } else {
    window_.reset(static_cast<uint8_t*>(std::calloc(kRarWindowSize, 1)));
    if (!window_) return false;
    decoder_->WindowCleared();
  }
  uint8_t* const window = window_.get();

  const bool solid = (archive.mainFlags() & kSolidArchive) != 0;
  const std::string wantedName = NormalizeRarName(memberName);
  uint8_t* output = nullptr;
  uint32_t produced = 0;
  for (Block block = archive.Walk(); block == Block::kFile; block = archive.Walk()) {
    const RarEntry& entry = archive.entry();
    const bool wanted = NormalizeRarName(entry.name) == wantedName;
    if (wanted) {
      if (entry.unpackedSize > maxUnpacked) return false;
      output = outputFor(entry.unpackedSize);
      if (output == nullptr && entry.unpackedSize > 0) return false;
    }
    if (solid || wanted) {
      if (!archive.MoveToData()) return false;
      if (entry.unpackVersion < kLowestVersion || entry.unpackVersion > kHighestVersion) {
        return false;
      }
      if (entry.method == kStoredMethod) {
        if (wanted) {
          const uint32_t size = std::min(entry.unpackedSize, entry.packedSize);
          if (size > 0) produced = static_cast<uint32_t>(std::fread(output, 1, size, file.get()));
        }
      } else {
        uint32_t ignored = 0;
        decoder_->DecodeMember(file.get(), entry.packedSize, entry.unpackedSize,
                               (archive.entryFlags() & kContinuesSolid) != 0, wanted, window,
                               wanted ? output : nullptr, wanted ? &produced : &ignored);
      }
    }
    if (wanted) {
      if (produced < entry.unpackedSize) {
        std::memset(output + produced, 0, entry.unpackedSize - produced);
      }
      out->size = entry.unpackedSize;
      out->length = produced;
      return true;
    }
    if (!archive.MoveToNextBlock()) return false;
  }
  return false;
}

}  // namespace vorn
