// Image recognition: size and header tests, byte-order handling and the checksums.
#include "ident/identify.h"

#include <cstring>

#include "driver/program.h"
#include "driver/run_context.h"
#include "ident/byte_order.h"
#include "ident/crc32.h"
#include "ident/multipart.h"
#include "ident/scan_listing.h"
#include "rename/rename.h"
#include "walk/names.h"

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
  // A word-swapped image becomes byte-swapped: the 16-bit halves of every whole word change
  // places. One to three bytes after the last whole word stay where they are.
  if (Starts(image, kWordSwapped)) SwapHalfWords(image, length / 4);

  const size_t even = length & ~1u;
  ImageChecksums sums;
  if (length % 2 == 0 && !bothOrders) {
    sums.firstCrc = Crc32(0, image, even);
    return sums;
  }
  // Both orders are wanted. Each is checksummed once, the swapped view without rewriting the
  // buffer; the buffer is then swapped once if it was byte-swapped, so that a standard image
  // ends in big-endian order with the same results as swapping it back and forth.
  if (Starts(image, kByteSwapped)) {
    sums.secondCrc = Crc32(0, image, even);
    sums.firstCrc = Crc32OfByteSwapped(0, image, even);
    SwapBytePairs(image, length / 2);
  } else {
    sums.secondCrc = Crc32OfByteSwapped(0, image, even);
    sums.firstCrc = Crc32(0, image, even);
  }
  return sums;
}

void IdentifyImage(RunContext& ctx, const std::string& sourceName, uint32_t length) {
  const RunOptions& o = ctx.options;
  if (length < kMinImageSize || length > kMaxImageSize) {
    std::fprintf(ctx.out, "Unrecognized image size in %s\n", sourceName.c_str());
    return;
  }
  if (!ctx.currentImage.fromArchive && (o.listMode || o.scanMode) &&
      (EndsWithIgnoringCase(sourceName, ".1") || EndsWithIgnoringCase(sourceName, ".078"))) {
    length = JoinMultipart(ctx, sourceName, length);
  }

  ImageChecksums sums;
  if (ctx.currentImage.presetCrc != 0) {
    sums.firstCrc = ctx.currentImage.presetCrc;
  } else {
    uint8_t* image = ctx.imageBuffer.data();
    if (image == nullptr) return;
    if (!IsN64Header(image, length)) {
      std::fprintf(ctx.out, "NOT in %s Format --> %s\n", kSystemLongName, sourceName.c_str());
      return;
    }
    sums = ChecksumImage(image, length, o.scanMode != 0);
  }

  char text[9];
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(sums.firstCrc));
  if (o.renameMode) RenameIdentifiedFile(ctx, text, sourceName);
  if (o.scanMode) WriteScanEntry(ctx, sums.firstCrc, sums.secondCrc, text, sourceName, length);
}

}  // namespace vorn
