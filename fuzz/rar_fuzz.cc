// libFuzzer target for the RAR reader and decoder: each input is written to a temporary file,
// listed, and every listed member extracted with an 8 MiB cap on the unpacked size.
//
//   fuzz/corpus/rar/ holds the seeds: the small test archives.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "archive/rar_reader.h"
#include "platform/platform.h"

namespace {

// One temporary file for the whole run, removed at exit.
char tempPath[] = "/tmp/vorn-rar-fuzz-XXXXXX";

const char* TempPath() {
  static const bool made = [] {
    const int fd = mkstemp(tempPath);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(tempPath); });
    return true;
  }();
  return made ? tempPath : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<vorn::Platform> platform = vorn::MakeSystemPlatform();
  static vorn::RarReader reader(*platform);
  const std::string path = TempPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  vorn::RarMemberList list;
  vorn::RarListMembers(*platform, path, &list);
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
    if (reader.ExtractMember(path, entry.name, 8u << 20, &x) && x.length > limit) {
      std::abort();  // more bytes than the member announced
    }
  }
  vorn::RarFreeMembers(&list);
  return 0;
}
