// rar_extract ARCHIVE MEMBER OUTPUT: extracts one member of a RAR archive with the program's own
// reader and writes it to OUTPUT, so that bench/rar_vs_unar.sh can time it as it times unar.
#include <cstdio>
#include <memory>

#include "archive/rar_reader.h"
#include "core/byte_source.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: rar_extract ARCHIVE MEMBER OUTPUT\n");
    return 2;
  }
  std::unique_ptr<vorn::Platform> platform = vorn::MakeSystemPlatform();
  std::unique_ptr<vorn::ByteSource> archive = vorn::OpenFileSource(*platform, argv[1]);
  vorn::RarReader reader;
  vorn::RarExtraction x;
  if (archive == nullptr || !reader.ExtractMember(*archive, argv[2], 0xFFFFFFFFu, &x)) {
    std::fprintf(stderr, "rar_extract: %s: cannot extract %s\n", argv[1], argv[2]);
    return 1;
  }
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr || std::fwrite(x.buffer.get(), 1, x.length, out) != x.length ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "rar_extract: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
