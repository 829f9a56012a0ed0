// The 7z reader: the header read whole at open (decoded first where it is packed), which lists
// the members with their sizes and stored CRC-32s, and members decoded one at a time, in stream
// order through a solid block, into memory the caller gives. The archive's bytes come from a
// byte source. The reader prints nothing and writes no log: a failure comes back as a status
// that gives the reason for the archive error log and the advice the screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/codec_streams.h"
#include "core/byte_source.h"
#include "core/zlib_functions.h"

namespace vorn {

struct SevenZipBlock;  // a block (folder) as the reader decodes it

// One member, in the archive's order (which is the order of the streams).
struct SevenZipMember {
  std::string name;  // UTF-8, '/' between folders as stored
  uint64_t size = 0;
  uint32_t crc = 0;
  bool hasCrc = false;  // an empty member, or one its writer left unchecked, has none
  bool hasStream = false;  // false for folders and empty files
  bool isFolder = false;
  uint32_t block = 0;   // the block (folder) holding its stream, when it has one
  uint64_t offset = 0;  // where its bytes start in the block's unpacked stream
};

// The advice line a failure calls for: the file system, the archive, or a format the reader does
// not support.
enum class SevenZipAdvice { kNone, kFilesystemCorrupt, kCorrupt, kUnsupported };

struct SevenZipStatus {
  std::string reason;  // the archive error log's text; empty on success
  SevenZipAdvice advice = SevenZipAdvice::kNone;
  bool failed() const { return !reason.empty(); }
};

// The failure of an archive whose file could not be opened as a byte source.
SevenZipStatus SevenZipFileStatus(FileSourceError error);

// The pieces a member is decoded in: large enough that the decoder runs in long stretches, small
// enough to stay in the cache for whoever looks at each piece next.
inline constexpr size_t kSevenZipPiece = size_t{512} << 10;

class SevenZipArchive {
 public:
  ~SevenZipArchive();
  SevenZipArchive(const SevenZipArchive&) = delete;
  SevenZipArchive& operator=(const SevenZipArchive&) = delete;

  // Reads the signature header and the header of the archive in bytes, which must outlive the
  // archive. nullptr when it cannot, with *status telling why.
  static std::unique_ptr<SevenZipArchive> Open(ByteSource& bytes, const ZlibFunctions& zlib,
                                               SevenZipStatus* status);

  const std::vector<SevenZipMember>& members() const { return members_; }

  // Writes member index's size of bytes to destination, which the caller has made large enough.
  // A member after the last one read in the same block continues that block's decoding, the
  // bytes between passing through a small buffer; any other starts its block anew. The stored
  // CRC-32 is the caller's to check. False on a failure, which *status tells (the member's name
  // in the reason). The member is decoded in pieces of kSevenZipPiece bytes (the last one
  // shorter), and onPiece, when given, is called with each as soon as it is written, while it is
  // still in the cache.
  using PieceFn = std::function<void(uint8_t* piece, size_t length)>;
  bool ReadMember(size_t index, uint8_t* destination, SevenZipStatus* status,
                  const PieceFn& onPiece = nullptr);

 private:
  SevenZipArchive(ByteSource& bytes, const ZlibFunctions& zlib);

  ByteSource& bytes_;
  const ZlibFunctions& zlib_;
  std::vector<SevenZipBlock> blocks_;
  std::vector<SevenZipMember> members_;
  // The block being decoded, and where in its stream the decoding stands.
  std::unique_ptr<ByteStream> stream_;
  uint32_t streamBlock_ = 0;
  uint64_t streamAt_ = 0;
};

}  // namespace vorn
