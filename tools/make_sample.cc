// Writes the bundled sample collection: synthetic cartridge images (no real game data) whose
// checksums hit rows of the built-in catalogue, in all three byte orders, plus a gzip file, an
// unknown image, two copies of one image, a multipart set and ZIP, RAR and 7z archives.
//
//   make_sample OUTPUT-FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ident/catalogue.h"
#include "support/rar_builder.h"
#include "support/sevenzip_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"

namespace {

using vorn::testing::ByteOrder;
using vorn::testing::ImageSpec;

int RowNamed(const std::string& name) {
  int row = vorn::testing::CatalogueRowNamed(name);
  if (row >= 0) return row;
  std::fprintf(stderr, "make_sample: no catalogue row named %s\n", name.c_str());
  std::exit(1);
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", path.string().c_str());
    std::exit(1);
  }
}

std::string Image(const char* title, uint32_t seed, uint32_t size = 1 << 20) {
  ImageSpec layout;
  layout.size = size;
  layout.seed = seed;
  layout.name = title;
  return vorn::testing::MakeCatalogueImage(RowNamed(title), layout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT-FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);

  Write(out / "snowboard.z64", Image("1080 Snowboarding (E) [!]", 1));
  Write(out / "SNOWBOARD copy.z64", Image("1080 Snowboarding (E) [!]", 1));
  Write(out / "winks.v64", vorn::testing::ToOrder(Image("40 Winks (U) (Piko Interactive) [!]", 2),
                                                  ByteOrder::kByteSwapped));
  Write(out / "tamagotchi.n64",
        vorn::testing::ToOrder(
            Image("64 de Hakken!! Tamagotchi - Minna de Tamagotchi World (J) [!]", 3),
            ByteOrder::kWordSwapped));

  Write(out / "hanafuda.v64.gz",
        vorn::testing::Gzip(Image("64 Hanafuda - Tenshi no Yakusoku (J) [!]", 4)));

  ImageSpec homebrew;
  homebrew.name = "MY HOMEBREW";
  homebrew.seed = 5;
  Write(out / "homebrew.z64", vorn::testing::MakeImage(homebrew));

  // A catalogue image kept in two parts.
  const std::string oozumou = Image("64 Oozumou (J) [!]", 6, 1 << 21);
  Write(out / "oozumou.1", oozumou.substr(0, 1 << 20));
  Write(out / "oozumou.2", oozumou.substr(1 << 20));

  // Archives: a deflated ZIP (with a text file beside the image) and a RAR with a stored member,
  // and a ZIP holding two images, which a renaming run leaves as it is.
  Write(out / "pilotwings.zip",
        vorn::testing::BuildZip(
            {vorn::testing::ZipMember("readme.txt", "A zipped image.\n"),
             vorn::testing::ZipMember("pilotwings.z64", Image("Pilotwings 64 (E) (M3) [!]", 7))}));
  Write(out / "mario kart.rar",
        vorn::testing::BuildStoredRar(
            {{"mk64.v64", vorn::testing::ToOrder(Image("Mario Kart 64 (E) (V1.1) [!]", 8),
                                                 ByteOrder::kByteSwapped)}}));
  Write(out / "two games.zip",
        vorn::testing::BuildZip(
            {vorn::testing::ZipMember("a.z64", Image("1080 Snowboarding (E) [!]", 9)),
             vorn::testing::ZipMember("b.z64", Image("40 Winks (U) (Piko Interactive) [!]", 10))}));

  // A solid 7z archive (LZMA2), a text file before a byte-swapped image.
  Write(out / "f-zero.7z",
        vorn::testing::BuildSevenZip(
            {{"readme.txt", "An image packed with 7z.\n"},
             {"F-Zero X.v64",
              vorn::testing::ToOrder(Image("F-Zero X (E) [!]", 11), ByteOrder::kByteSwapped)}}));

  Write(out / "notes.txt", "Not an image: passed over.\n");
  return 0;
}
