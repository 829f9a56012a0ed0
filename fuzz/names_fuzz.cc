// Fuzz target for the walk's handling of odd names: the input, less its slashes and NULs, is the
// name of a file in the collection (".z64" is added when the name has no image extension) that
// holds an image of a catalogue row. A scan, a rename and an in-place run each walk it; after
// every run the image's bytes must be found exactly once below the collection.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/names.h"
#include "core/output_files.h"
#include "fuzz_support.h"
#include "rename/group_table.h"
#include "support/synth_image.h"
#include "walk/walk.h"

namespace {

int CopiesBelow(const std::string& folder, const std::string& bytes) {
  int copies = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.file_size() != bytes.size()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    copies += content == bytes;
  }
  return copies;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vorn::fuzz::FuzzTree tree;
  static const std::string image = [] {
    vorn::testing::ImageSpec layout;
    layout.size = 65536;
    return vorn::testing::MakeCatalogueImage(1, layout);
  }();
  std::string name;
  for (size_t i = 0; i < size && name.size() < 200; ++i) {
    if (data[i] != '/' && data[i] != '\0') name += static_cast<char>(data[i]);
  }
  if (name.empty() || name == "." || name == "..") name = "x";
  if (!vorn::EndsWithExtension(".v64.z64.n64.rom.bin.u64", name)) name += ".z64";

  for (const char* mode : {"scan", "rename", "inplace"}) {
    tree.Write("coll/" + name, reinterpret_cast<const uint8_t*>(image.data()), image.size());
    std::unique_ptr<vorn::RunContext> ctx = tree.NewContext();
    vorn::RunOptions& o = ctx->options;
    o.quietMode = 1;
    o.noDatabase = 1;
    if (mode[0] == 's') o.scanMode = 1;
    if (mode[0] == 'r') o.renameMode = 1;
    if (mode[0] == 'i') o.renameMode = o.inplaceMode = 1;
    vorn::LoadGroupTable(*ctx);
    tree.LendImageBuffer(*ctx);
    vorn::Walk(*ctx, ".");
    if (ctx->secondPassRequested) {
      ctx->secondPassActive = true;
      vorn::Walk(*ctx, ".");
    }
    vorn::CloseLogs(*ctx);
    tree.TakeBackImageBuffer(*ctx);
    if (CopiesBelow(tree.root() + "/coll", image) != 1) std::abort();
    tree.ClearCollection();
  }
  return 0;
}
