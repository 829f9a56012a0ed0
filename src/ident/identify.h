// Recognition of a Nintendo 64 image in the image buffer, and its checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/current_image.h"

namespace vorn {

struct RunContext;
struct RunOptions;

inline constexpr uint32_t kMinImageSize = 65536;     // 64 KiB
inline constexpr uint32_t kMaxImageSize = 68158464;  // 64 MiB + 1 MiB + 1 KiB
// The first bytes of an image that anything reads once its checksums are taken: the header
// and the boot code that the scan listing describes.
inline constexpr size_t kImageHeadBytes = 4096;

// Whether the first four bytes (and, for the 41 header, the length) show an N64 image:
// 80 37 12 40, 37 80 40 12 or 40 12 37 80 at any length; 80 37 12 41 or 37 80 41 12 only at
// exactly 1,310,720 or 262,144 bytes.
bool IsN64Header(const uint8_t* first4, uint32_t length);

// Checksums an image in any of the three orders. Outside scan runs an even-length image is
// checksummed once as it is stored (a word-swapped one read in byte-swapped order), and no
// byte of it is rewritten. Otherwise (odd length, or both orders wanted) secondCrc is the
// CRC-32 of a standard image's byte-swapped order and firstCrc that of its big-endian order;
// a scan run (bothOrders) leaves the buffer in big-endian order for a standard image, since the
// scan listing reads its header. Checksums cover the largest even number of bytes not above
// length. The caller has checked the header.
ImageChecksums ChecksumImage(uint8_t* image, uint32_t length, bool bothOrders);

// The same work done piece by piece, so that an image can be checksummed while it is read and
// each piece while it is still in the cache. Pieces come in order; every piece but the last has
// a length that is a multiple of 4, so whole words and pairs never straddle two pieces. Only the
// first keepConverted bytes of a piece (all of it when keepConverted is at least its length,
// else a multiple of 4) are rewritten, and only when both orders are wanted: they then end in
// the order the whole image would (big-endian for a standard image).
class ImageChecksummer {
 public:
  explicit ImageChecksummer(bool bothOrders) : bothOrders_(bothOrders) {}
  void Feed(uint8_t* piece, size_t length, size_t keepConverted);
  ImageChecksums sums() const { return sums_; }

 private:
  bool bothOrders_;
  bool started_ = false;
  bool wordSwapped_ = false;
  bool byteSwapped_ = false;  // byte-swapped as stored, or word-swapped and read as such
  ImageChecksums sums_;
};

// Whether images are checksummed in both orders: for the scan listing, and where some catalogue
// row knows only one order, so that an image whose own order finds no row is looked up in the
// other (the checksums are taken while the image streams past; its bytes are not kept).
bool ChecksumsBothOrders(const RunContext& ctx);

// Whether recognition offers the image to multipart joining (list and scan runs, a plain file
// whose name ends in ".1" or ".078").
bool OffersToJoin(const RunContext& ctx, const std::string& sourceName);

// Whether recognition wants nothing of a plain file's image but its checksums and its first
// kImageHeadBytes: an even length in range that is not offered for joining. Such an image can
// be checksummed while it is read.
bool ChecksumsWhileReading(const RunOptions& options, const std::string& plainFileName,
                           uint32_t length);

// Whether a checksum stored with an image (a gzip trailer's, an archive member's) may stand for
// the image's own: the catalogue holds it for an image of this length, and the run needs no
// more of the image than its row. It only ever stands for the order it was taken in: an image
// whose stored checksum finds no row is read and identified from its bytes.
bool StoredCrcIdentifies(const RunContext& ctx, uint32_t crc, uint64_t length);

// The single point every candidate image passes through: size check, joining of split images,
// header test, checksums, then renaming/listing and the scan listing.
void IdentifyImage(RunContext& ctx, const std::string& sourceName, uint32_t length);

}  // namespace vorn
