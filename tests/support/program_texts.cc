// Test support: the texts every run prints, and small inputs made from catalogue rows.
#include "support/program_texts.h"

#include <algorithm>
#include <cstdlib>

#include "ident/catalogue.h"
#include "support/synth_image.h"
#include "vorn_version.h"

namespace vorn::testing {

// The version text is joined to the literal at compile time, so the banner follows the build's
// version macro.
const char kBanner[] = "VornN64: Nintendo 64 ROM collection tool, version " VORN_VERSION_TEXT "\n";

const char kUsageScreen[] =
    "Usage: VornN64 \t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
    "\t\t[changes[-]][changesnew[-]][quiet][dirs|inplace][deep][sepX]\n"
    "\n"
    "rename     = Rename files\n"
    "move       = Move files\n"
    "scan       = Generate listing of all N64 ROMs [w/dirs] [deep]\n"
    "scannew    = Generate listing of unknown N64 ROMs [w/dirs] [deep]\n"
    "list       = Lists files you have/need without renaming [w/dirs]\n"
    "audit      = Prints names not matching any line in Vorninfo.cfg\n"
    "inplace    = Renames files in same dir, not making 'Ren' dir\n"
    "changes    = Log rename/move operations (- reverses)\n"
    "changesnew = Log rename/move operations that change a filename\n"
    "dirs       = Move to dirs using Vorninfo.cfg info\n"
    "quiet      = Suppress most non-error messages\n"
    "sepX       = Replaces space in filenames with char X ('nosep' removes spaces)\n"
    "deep       = Adds more detail to scanfiles (where applicable)\n"
    "force63    = Force all filenames into Joliet CD format\n"
    "Hit ENTER to continue \n"
    "Several output files are created depending on selected options:\n"
    "\n"
    "VornN64.db   = database of scanned ROMs\n"
    "N64Miss      = ROMs missing (if in rename/move/list mode)\n"
    "N64Have      = ROMS present (if in rename/move/list mode)\n"
    "N64Scan      = log of 'scan' and 'scannew'\n"
    "N64Log       = log of 'changes' and 'changesnew'\n"
    "Vorn_ZIP     = log of ZIP errors\n"
    "Vorn_RAR     = log of RAR errors\n"
    "\n";

// MakeCatalogueImage fills 64 KiB from the seed, then flips bits in eight bytes so that the
// image's big-endian and pair-swapped CRC-32s match the row's two catalogue columns. A row outside
// the catalogue gives the unadjusted filler.
std::string SmallImage(int row, uint32_t seed) {
  ImageSpec layout;
  layout.size = 65536;
  layout.seed = seed;
  return MakeCatalogueImage(row, layout);
}

// Rows are taken by value and sorted, so the caller's order does not matter and duplicates are
// kept. After the fixed eight-byte header, each row's first CRC column is parsed from its first
// eight hex characters and appended most significant byte first, so 0x1A2B3C4D becomes 1A 2B 3C
// 4D. No rows gives the header alone.
std::string DatabaseOf(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  std::string db("VORN\0\0\0\3", 8);
  for (int row : rows) {
    const uint32_t crc = static_cast<uint32_t>(
        std::strtoul(std::string(Catalogue::BuiltIn().Row(row)).substr(0, 8).c_str(), nullptr, 16));
    for (int shift = 24; shift >= 0; shift -= 8)
      db.push_back(static_cast<char>(crc >> shift));
  }
  return db;
}

// The counts are literals here, not counted from Catalogue::BuiltIn().
std::string StatsLine() {
  return "\nStats: 1336 entries, 1321 redumps, 2 hacks/trainers, 8 bad/overdumps\n";
}

}  // namespace vorn::testing
