// libFuzzer target for the RAR reader and decoder: each input is listed, and every listed member
// extracted with an 8 MiB cap on the unpacked size, all from the input's bytes in memory; then
// the input goes through the walk's RAR route, as "game.rar" in the collection, in a list run and
// a scan run, which reads every image member into the image buffer. The input is never written
// to a file.
//
//   fuzz/corpus/rar/ holds the seeds: the small test archives.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/rar_reader.h"
#include "core/byte_source.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  static vorn::RarReader reader;
  vorn::MemoryByteSource archive(data, size);
  vorn::RarMemberList list;
  vorn::RarListMembers(archive, &list);
  for (const vorn::RarEntry& entry : list) {
    // Extraction takes the first member of an equal name (after normalisation): its size is
    // the limit.
    const std::string name = vorn::NormalizeRarName(entry.name);
    uint32_t limit = 0;
    for (const vorn::RarEntry& first : list) {
      if (vorn::NormalizeRarName(first.name) == name) {
        limit = first.unpackedSize;
        break;
      }
    }
    vorn::RarExtraction x;
    if (reader.ExtractMember(archive, entry.name, 8u << 20, &x) && x.length > limit) {
      std::abort();  // more bytes than the member announced
    }
  }
  vorn::RarFreeMembers(&list);

  tree.RouteInListAndScanRuns(vorn::DispatchRarArchive, "game.rar", data, size);
  tree.ClearCollection();
  return 0;
}
