// Loading a DAT list of the size real Nintendo 64 lists have (3,000 games, one rom each with a
// size, CRC-32, MD5 and SHA-1), in each format: reading the text and making the catalogue rows,
// names converted, as a run does at start-up before the first file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ident/dat_catalogue.h"
#include "records/dat_lists.h"

namespace vorn {
namespace {

constexpr int kGames = 3000;

std::string GeneratedList(bool xml) {
  std::string text = xml ? "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Nintendo - "
                           "Nintendo 64 (BigEndian)</name>\n\t\t<version>1</version>\n\t</header>\n"
                         : "clrmamepro (\n\tname \"Nintendo - Nintendo 64 (BigEndian)\"\n\tversion "
                           "1\n)\n";
  for (int game = 0; game < kGames; ++game) {
    char name[96], hashes[160];
    std::snprintf(name, sizeof name, "Game Number %04d - The Adventure (USA) (En,Fr,De) (Rev 1)", game);
    std::snprintf(hashes, sizeof hashes, "%08x", 0x9e3779b9u * static_cast<unsigned>(game + 1));
    const std::string crc = hashes;
    const std::string md5(32, 'a'), sha1(40, 'b');
    if (xml) {
      text += std::string("\t<game name=\"") + name + "\">\n\t\t<description>" + name +
              "</description>\n\t\t<rom name=\"" + name + ".z64\" size=\"16777216\" crc=\"" + crc +
              "\" md5=\"" + md5 + "\" sha1=\"" + sha1 + "\"/>\n\t</game>\n";
    } else {
      text += std::string("game (\n\tname \"") + name + "\"\n\tdescription \"" + name +
              "\"\n\trom ( name \"" + name + ".z64\" size 16777216 crc " + crc + " md5 " + md5 +
              " sha1 " + sha1 + " )\n)\n";
    }
  }
  if (xml) text += "</datafile>\n";
  return text;
}

void BM_LoadDatList(benchmark::State& state) {
  const std::string text = GeneratedList(state.range(0) != 0);
  for (auto _ : state) {
    DatList list;
    DatError error;
    if (!ReadDatText(text, &list, &error)) state.SkipWithError(error.what.c_str());
    DatCatalogueBuilder builder(false);
    builder.Add(list);
    benchmark::DoNotOptimize(builder.Finish());
  }
  state.SetLabel(state.range(0) ? "Logiqx XML, 3,000 games" : "clrmamepro, 3,000 games");
}
BENCHMARK(BM_LoadDatList)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
