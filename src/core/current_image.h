// Where the image handed to recognition came from.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct ImageChecksums {
  uint32_t firstCrc = 0;   // used for lookup and renaming
  uint32_t secondCrc = 0;  // the byte-swapped order's CRC; 0 unless it was needed
};

struct CurrentImage {
  bool fromArchive = false;  // a ZIP or RAR member, or a gzip file
  uint32_t presetCrc = 0;    // a stored checksum that stands for the image; 0: none
  // The checksums of a plain file's image, taken while it was read, each piece while it was
  // still in the cache, for a run that wants nothing of the image but its checksums and its
  // header: the buffer then holds the image's first kImageHeadBytes in the order recognition
  // would have left them. Recognition uses them instead of a pass of its own.
  bool streamedValid = false;
  ImageChecksums streamedSums;
  std::string containerExtension;  // ".zip", ".rar" or the gzip file's own extension as written
};

}  // namespace vorn
