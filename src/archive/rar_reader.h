// The RAR 2.x reader: lists the members of an archive and extracts one named member into a
// buffer, decoding compressed members (and, in a solid archive, every member ahead of the wanted
// one, or ahead of it since the last extraction) with the RAR 2.0 decoder. It reads the archive's
// bytes from a byte source, prints nothing and writes no log: every failure is told through its
// results only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/rar_decoder.h"
#include "core/byte_source.h"

namespace vorn {

// One member of the list, from its file header.
struct RarEntry {
  std::string name;       // as read: at most 259 bytes, cut at an embedded zero byte
  uint16_t nameSize = 0;  // the name size after the cap
  uint32_t packedSize = 0;
  uint32_t unpackedSize = 0;
  uint8_t hostOs = 0;
  uint32_t fileCrc = 0;
  uint32_t fileTime = 0;
  uint8_t unpackVersion = 0;
  uint8_t method = 0;
  uint32_t attributes = 0;
};
using RarMemberList = std::vector<RarEntry>;  // in archive order

// Members listed at most; later ones are not seen.
inline constexpr size_t kMaxRarMembers = 65535;

// Lists the members of the archive in bytes. Returns the number of records; 0 means no list: the
// archive is refused, or holds no file header before its end.
int RarListMembers(ByteSource& bytes, RarMemberList* list);

// Releases every record of a list; an empty list is accepted.
void RarFreeMembers(RarMemberList* list);

// A member name as extraction compares it: every '/' and '\\' becomes '_', every a-z upper case,
// other bytes stay.
std::string NormalizeRarName(const std::string& name);

// Where an extraction writes: given the member's unpacked size, a buffer of at least that many
// bytes, or null to refuse the member.
using RarOutputFor = std::function<uint8_t*(uint32_t unpackedSize)>;

// Why a member could not be unpacked.
enum class RarFault {
  kNone,
  kEncrypted,      // file header flag 0x0004: the data is encrypted, and is not read
  kUnpackVersion,  // outside 13..20, or a compressed member of an older algorithm than 2.0
  kUnknownMethod,  // neither stored (0x30) nor compressed (0x31..0x35)
  kDamagedData,    // the data unpacked to fewer bytes than the header announces
};

// How an extraction ended when a member could not be unpacked: the fault and the file header
// of the member it concerns, which in a solid archive may lie ahead of the wanted one.
struct RarStatus {
  RarFault fault = RarFault::kNone;
  RarEntry member;
  bool failed() const { return fault != RarFault::kNone; }
};

// What an extraction hands out: the member's unpacked size, the number of bytes produced (equal
// to it, as an extraction whose member unpacks short fails) and, when the reader allocated the
// output itself, that buffer; or, when it fails because a member could not be unpacked, why.
struct RarExtraction {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  uint32_t length = 0;
  RarStatus status;
};

// A record of fixed size of the member names an extraction's walk passed, normalised: Contains
// is true for every name added, and seldom for one that was not, which costs a walk from the
// archive start and nothing else.
class RarNameFilter {
 public:
  void Clear();
  void Add(const std::string& normalName);
  bool Contains(const std::string& normalName) const;

 private:
  std::vector<uint64_t> bits_;  // 2^20 bits once the first name is added
  bool empty_ = true;
};

// The reader owns the decoder state, which lasts from one extraction to the next, and the
// decoder's window, which each extraction finds all zeros unless it continues the last one.
//
// Extractions from one archive in member order: after Remember(bytes), an extraction from bytes
// looks for its member from where the last one left off, after the last member it extracted,
// and in a solid archive finds the window holding the stream up to there, so that every member
// is decoded once however many are extracted. An extraction starts from the archive start again
// (the window cleared) when its member may lie before that point (a member of the same name was
// passed), when the last extraction failed, or when it reads another source, which also ends
// the remembering. Without Remember every extraction starts from the archive start.
class RarReader {
 public:
  RarReader();
  ~RarReader();
  RarReader(const RarReader&) = delete;
  RarReader& operator=(const RarReader&) = delete;

  // Extracts from the archive in bytes the first member whose name matches memberName (both with
  // slashes and backslashes read as '_' and letters in upper case). Fails, handing out no
  // buffer, when the archive is refused, the member is not found before the walk ends, its
  // unpacked size is above maxUnpacked (nothing is allocated for it), or memory runs out; and,
  // telling why in out->status, when it or a solid member ahead of it cannot be unpacked
  // (encrypted, unpack version, method) or it unpacks short. The stored CRC-32 is the caller's
  // to check. The member goes to the buffer outputFor gives (out->buffer stays empty); it fails
  // the extraction by giving none.
  bool ExtractMember(ByteSource& bytes, const std::string& memberName, uint32_t maxUnpacked,
                     const RarOutputFor& outputFor, RarExtraction* out);
  // As above, into a buffer of the member's size of the reader's own making (out->buffer).
  bool ExtractMember(ByteSource& bytes, const std::string& memberName, uint32_t maxUnpacked,
                     RarExtraction* out);

  // Lets the extractions from bytes that follow continue one another (see above).
  void Remember(ByteSource& bytes);
  // Ends that, before the source is let go: a source made later at the same address is
  // another archive.
  void Forget();

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };

  // Where the last extraction from the remembered source left off.
  struct Place {
    ByteSource* bytes = nullptr;  // the remembered source
    bool valid = false;           // false: the next extraction starts from the archive start
    uint16_t mainFlags = 0;
    uint32_t nextBlock = 0;  // the block after the last member extracted
  };

  std::unique_ptr<RarDecoder> decoder_;
  std::unique_ptr<uint8_t, FreeDeleter> window_;
  Place place_;
  RarNameFilter passedNames_;  // the members the walk passed since the archive start
};

}  // namespace vorn
