// Recognition of a Nintendo 64 image in the image buffer, and its checksums.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct RunContext;

inline constexpr uint32_t kMinImageSize = 65536;     // 64 KiB
inline constexpr uint32_t kMaxImageSize = 68158464;  // 64 MiB + 1 MiB + 1 KiB

// Whether the first four bytes (and, for the 41 header, the length) show an N64 image:
// 80 37 12 40, 37 80 40 12 or 40 12 37 80 at any length; 80 37 12 41 or 37 80 41 12 only at
// exactly 1,310,720 or 262,144 bytes.
bool IsN64Header(const uint8_t* first4, uint32_t length);

struct ImageChecksums {
  uint32_t firstCrc = 0;   // used for lookup and renaming
  uint32_t secondCrc = 0;  // the byte-swapped order's CRC; 0 unless it was needed
};

// Brings the image into a known order where needed and checksums it. Outside scan runs an
// even-length image is checksummed once as it is stored. Otherwise (odd length, or both orders
// wanted) the buffer ends in big-endian order for a standard image, secondCrc is the CRC-32 of
// its byte-swapped order and firstCrc that of the big-endian order. Checksums cover the largest
// even number of bytes not above length. The caller has checked the header.
ImageChecksums ChecksumImage(uint8_t* image, uint32_t length, bool bothOrders);

// The single point every candidate image passes through: size check, joining of split images,
// header test, checksums, then renaming/listing and the scan listing.
void IdentifyImage(RunContext& ctx, const std::string& sourceName, uint32_t length);

}  // namespace vorn
