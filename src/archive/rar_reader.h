// The RAR 2.x reader: lists the members of an archive and extracts one named member into a
// buffer of its own, decoding compressed members (and, in a solid archive, every member ahead of
// the wanted one) with the RAR 2.0 decoder. It prints nothing and writes no log: every failure
// is told through its results only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/rar_decoder.h"

namespace vorn {

class Platform;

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

// Lists the members of the archive at path (a Windows path). Returns the number of records;
// 0 means no list: the archive cannot be opened, is refused, or holds no file header before its
// end or its first sub-block.
int RarListMembers(Platform& platform, const std::string& path, RarMemberList* list);

// Releases every record of a list; an empty list is accepted.
void RarFreeMembers(RarMemberList* list);

// A member name as extraction compares it: every '/' and '\\' becomes '_', every a-z upper case,
// other bytes stay.
std::string NormalizeRarName(const std::string& name);

// What an extraction hands out: a buffer of exactly the member's unpacked size, and the number
// of bytes produced into it (the unpacked size for a sound member, fewer for a damaged one; the
// bytes past it are zero).
struct RarExtraction {
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t length = 0;
};

// The reader owns the decoder state, which lasts from one extraction to the next.
class RarReader {
 public:
  explicit RarReader(Platform& platform);
  ~RarReader();
  RarReader(const RarReader&) = delete;
  RarReader& operator=(const RarReader&) = delete;

  // Extracts the first member whose name matches memberName (both with slashes and backslashes
  // read as '_' and letters in upper case). Fails, handing out no buffer, when the archive
  // cannot be opened or is refused, the member is not found before the walk ends, its unpack
  // version (or that of a solid member ahead of it) is outside 13..20, its unpacked size is
  // above maxUnpacked (nothing is allocated for it), or memory runs out.
  bool ExtractMember(const std::string& path, const std::string& memberName, uint32_t maxUnpacked,
                     RarExtraction* out);

 private:
  Platform& platform_;
  std::unique_ptr<RarDecoder> decoder_;
};

}  // namespace vorn
