// Image recognition: size and header tests, byte-order handling and the checksums.
#include "ident/identify.h"

#include <cstring>

#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/byte_order.h"
#include "ident/crc32.h"
#include "ident/multipart.h"
#include "ident/scan_listing.h"
#include "ident/sha1.h"
#include "rename/rename.h"

namespace vorn {
namespace {

constexpr uint8_t kBigEndian[4] = {0x80, 0x37, 0x12, 0x40};
constexpr uint8_t kByteSwapped[4] = {0x37, 0x80, 0x40, 0x12};
constexpr uint8_t kWordSwapped[4] = {0x40, 0x12, 0x37, 0x80};
constexpr uint8_t kBigEndian41[4] = {0x80, 0x37, 0x12, 0x41};
constexpr uint8_t kByteSwapped41[4] = {0x37, 0x80, 0x41, 0x12};

bool Starts(const uint8_t* data, const uint8_t (&word)[4]) {
  return std::memcmp(data, word, 4) == 0;
}

}  // namespace

bool IsN64Header(const uint8_t* first4, uint32_t length) {
  if (Starts(first4, kBigEndian) || Starts(first4, kByteSwapped) || Starts(first4, kWordSwapped)) {
    return true;
  }
  return (Starts(first4, kBigEndian41) || Starts(first4, kByteSwapped41)) &&
         (length == 1310720 || length == 262144);
}

ImageChecksums ChecksumImage(uint8_t* image, uint32_t length, bool bothOrders) {
  // Odd lengths always take both orders; only a scan run reads the converted image afterwards.
  ImageChecksummer checksummer(bothOrders || length % 2 != 0);
  checksummer.Feed(image, length, bothOrders ? length : 0);
  return checksummer.sums();
}

void ImageChecksummer::Feed(uint8_t* piece, size_t length, size_t keepConverted) {
  if (!started_) {
    // The header word in the first piece decides the order of the whole image. A word-swapped
    // image is taken as byte-swapped: the 16-bit halves of every whole word change places as
    // they are loaded, and one to three bytes after the last whole word stay as they are.
    started_ = true;
    wordSwapped_ = length >= 4 && Starts(piece, kWordSwapped);
    byteSwapped_ = wordSwapped_ || (length >= 4 && Starts(piece, kByteSwapped));
  }
  // Checksums cover whole pairs; of those, the ones in whole words are what a word-swapped
  // image converts (two bytes may follow them).
  const size_t even = length & ~size_t{1};
  const size_t whole = length & ~size_t{3};
  if (!bothOrders_) {
    sums_.firstCrc = wordSwapped_ ? Crc32OfHalfWordSwapped(sums_.firstCrc, piece, even)
                                  : Crc32(sums_.firstCrc, piece, even);
    return;
  }
  // Both orders: each is checksummed once from a view of the piece, which is never rewritten
  // for it. A standard image's big-endian order is the first checksum, its byte-swapped order
  // the second.
  if (wordSwapped_) {
    sums_.secondCrc = Crc32OfHalfWordSwapped(sums_.secondCrc, piece, even);
    sums_.firstCrc = Crc32OfWordReversed(sums_.firstCrc, piece, whole);
    sums_.firstCrc = Crc32OfByteSwapped(sums_.firstCrc, piece + whole, even - whole);
  } else if (byteSwapped_) {
    sums_.secondCrc = Crc32(sums_.secondCrc, piece, even);
    sums_.firstCrc = Crc32OfByteSwapped(sums_.firstCrc, piece, even);
  } else {
    sums_.secondCrc = Crc32OfByteSwapped(sums_.secondCrc, piece, even);
    sums_.firstCrc = Crc32(sums_.firstCrc, piece, even);
  }
  // Bytes read afterwards (the header of a scan run) end as the whole image would after
  // converting it: big-endian for a standard image.
  if (keepConverted > 0) {
    const size_t bytes = keepConverted >= length ? length : keepConverted & ~size_t{3};
    if (wordSwapped_) SwapHalfWords(piece, bytes / 4);
    if (byteSwapped_) SwapBytePairs(piece, bytes / 2);
  }
}

namespace {

bool JoinsByName(const RunOptions& o, const std::string& sourceName) {
  return (o.listMode || o.scanMode) &&
         (EndsWithIgnoringCase(sourceName, ".1") || EndsWithIgnoringCase(sourceName, ".078"));
}

// The row of an image: its own order's checksum first, then, where both orders were taken, the
// byte-swapped one (the first is then the big-endian one).
int FindImageRow(RunContext& ctx, const ImageChecksums& sums, bool bothOrders, uint32_t length) {
  const Catalogue& catalogue = *ctx.catalogue;
  const int row = catalogue.FindImageRow(sums.firstCrc, length);
  if (row >= 0 || !bothOrders || !catalogue.HasSingleOrderRows()) return row;
  return catalogue.FindImageRow(sums.secondCrc, length);
}

// A verifying run's check of a matched row that carries a SHA-1: the image, in big-endian order,
// must have it too. The row, or -1 when the image is no copy of it.
int VerifiedRow(RunContext& ctx, int row, const std::string& sourceName, uint32_t length) {
  const RowFacts* facts = ctx.catalogue->Facts(row);
  if (facts == nullptr || facts->sha1.empty()) return row;
  if (Sha1OfBigEndian(ctx.imageBuffer.data(), length) == facts->sha1) return row;
  std::fprintf(ctx.out, "%s: CRC-32 matches %s but SHA-1 differs\n",
               ShownName(ctx, ctx.out, sourceName).c_str(),
               ShownName(ctx, ctx.out, ctx.catalogue->DisplayName(row)).c_str());
  return -1;
}

}  // namespace

bool StoredCrcIdentifies(const RunContext& ctx, uint32_t crc, uint64_t length) {
  const int row = ctx.catalogue->FindImageRow(crc, length);
  if (row < 0) return false;
  // A row to verify needs the image's bytes.
  const RowFacts* facts = ctx.catalogue->Facts(row);
  return !(ctx.options.verify && facts != nullptr && !facts->sha1.empty());
}

bool ChecksumsBothOrders(const RunContext& ctx) {
  return ctx.options.scanMode != 0 || ctx.catalogue->HasSingleOrderRows();
}

bool OffersToJoin(const RunContext& ctx, const std::string& sourceName) {
  return !ctx.currentImage.fromArchive && JoinsByName(ctx.options, sourceName);
}

bool ChecksumsWhileReading(const RunOptions& options, const std::string& plainFileName,
                           uint32_t length) {
  // A verifying run hashes the whole image after its checksums, in an order it can tell from
  // its first bytes: no piece of it is converted while it is read.
  return !options.verify && length % 2 == 0 && length >= kMinImageSize && length <= kMaxImageSize &&
         !JoinsByName(options, plainFileName);
}

void IdentifyImage(RunContext& ctx, const std::string& sourceName, uint32_t length) {
  const RunOptions& o = ctx.options;
  if (length < kMinImageSize || length > kMaxImageSize) {
    std::fprintf(ctx.out, "Unrecognized image size in %s\n",
                 ShownName(ctx, ctx.out, sourceName).c_str());
    return;
  }
  if (OffersToJoin(ctx, sourceName)) length = JoinMultipart(ctx, sourceName, length);

  // Odd lengths always take both orders; streamed checksums were taken in both where the run
  // asks for them (only even lengths stream).
  const bool bothOrders = ChecksumsBothOrders(ctx) || length % 2 != 0;
  ImageChecksums sums;
  if (ctx.currentImage.presetCrc != 0) {
    sums.firstCrc = ctx.currentImage.presetCrc;
  } else {
    uint8_t* image = ctx.imageBuffer.data();
    if (image == nullptr) return;
    if (!IsN64Header(image, length)) {
      std::fprintf(ctx.out, "NOT in %s Format --> %s\n", kSystemLongName,
                   ShownName(ctx, ctx.out, sourceName).c_str());
      return;
    }
    if (ctx.currentImage.streamedValid) {
      sums = ctx.currentImage.streamedSums;
    } else {
      sums = ChecksumImage(image, length, ChecksumsBothOrders(ctx));
    }
  }

  ++ctx.counters.imagesIdentified;
  int row = ctx.currentImage.presetCrc != 0 ? ctx.catalogue->FindImageRow(sums.firstCrc, length)
                                            : FindImageRow(ctx, sums, bothOrders, length);
  if (row >= 0 && o.verify && ctx.currentImage.presetCrc == 0) {
    row = VerifiedRow(ctx, row, sourceName, length);
  }
  if (o.renameMode) RenameIdentifiedFile(ctx, row, sourceName);
  if (o.scanMode) WriteScanEntry(ctx, sums.firstCrc, sums.secondCrc, row >= 0, sourceName, length);
}

}  // namespace vorn
