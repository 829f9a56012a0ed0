#include "support/rar_builder.h"

#include <zlib.h>

namespace vorn::testing {
namespace {

void Put(std::string* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out->push_back(static_cast<char>(value >> (8 * i)));
}

// A block: its header CRC, then the rest of the header as given.
std::string Block(const std::string& afterCrc) {
  uint32_t crc =
      crc32(0, reinterpret_cast<const Bytef*>(afterCrc.data()), static_cast<uInt>(afterCrc.size()));
  std::string block;
  Put(&block, crc & 0xFFFF, 2);
  return block + afterCrc;
}

}  // namespace

std::string BuildStoredRar(const std::vector<RarMember>& members) {
  std::string out("Rar!\x1a\x07\x00", 7);
  std::string main;
  Put(&main, 0x73, 1);  // main header
  Put(&main, 0, 2);     // flags
  Put(&main, 13, 2);    // header size
  Put(&main, 0, 6);     // reserved
  out += Block(main);
  for (const RarMember& m : members) {
    std::string h;
    Put(&h, 0x74, 1);    // file header
    Put(&h, 0x8000, 2);  // flags: added data size present
    Put(&h, static_cast<uint32_t>(32 + m.name.size()), 2);
    Put(&h, static_cast<uint32_t>(m.data.size()), 4);  // packed size
    Put(&h, m.unpackedSize.value_or(static_cast<uint32_t>(m.data.size())), 4);
    Put(&h, 2, 1);  // host OS: Windows
    Put(&h,
        m.fileCrc.value_or(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                 static_cast<uInt>(m.data.size()))),
        4);
    Put(&h, 0x5A210000, 4);  // file time
    Put(&h, m.unpackVersion, 1);
    Put(&h, 0x30, 1);  // method: stored
    Put(&h, static_cast<uint32_t>(m.name.size()), 2);
    Put(&h, 0x20, 4);  // attributes
    h += m.name;
    out += Block(h) + m.data;
  }
  std::string end;
  Put(&end, 0x7B, 1);  // end of archive
  Put(&end, 0x4000, 2);
  Put(&end, 7, 2);
  return out + Block(end);
}

std::string BuildRarSubBlock(const std::string& data) {
  const uint32_t crc =
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  std::string h;
  Put(&h, 0x77, 1);    // sub-block
  Put(&h, 0x8000, 2);  // flags: added data size present
  Put(&h, 24, 2);      // header size
  Put(&h, data.size(), 4);
  Put(&h, 0x0100, 2);       // sub-type: OS/2 extended attributes
  Put(&h, 0, 1);            // level
  Put(&h, data.size(), 4);  // unpacked size
  Put(&h, 20, 1);           // unpack version
  Put(&h, 0x30, 1);         // method: stored
  Put(&h, crc, 4);
  return Block(h) + data;
}

}  // namespace vorn::testing
