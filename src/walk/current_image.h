// Where the image handed to recognition came from.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

struct CurrentImage {
  bool fromArchive = false;        // a ZIP or RAR member, or a gzip file
  uint32_t presetCrc = 0;          // a stored checksum that stands for the image; 0: none
  std::string containerExtension;  // ".zip", ".rar" or the gzip file's own extension as written
};

}  // namespace vorn
