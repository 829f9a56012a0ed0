// DAT game names against the catalogue rows made from them, telling names one by one, and names
// of any bytes and any length.
#include "ident/dat_names.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vorn::datnames_test {
namespace {

struct SourcePair {
  std::string crc;  // big-endian, lower case as the rows write it
  std::string name;
};

std::vector<SourcePair> SourcePairs() {
  std::ifstream in(std::string(VORN_TESTDATA_DIR) + "/catalogue/source-pairs.txt");
  std::vector<SourcePair> pairs;
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 18) continue;
    std::string crc = line.substr(0, 8);
    for (char& c : crc)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    pairs.push_back({crc, line.substr(18)});
  }
  return pairs;
}

// Catalogue names by their first CRC.
std::map<std::string, std::string> CatalogueNames() {
  std::ifstream in(VORN_CATALOGUE_ROWS);
  std::map<std::string, std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 18) names[line.substr(0, 8)] = line.substr(18);
  }
  return names;
}

// Every source name gives the catalogue's name for its dump, but for these, whose rows were
// written by hand instead of from the source list.
const std::map<std::string, std::string> kHandWrittenRows = {
    // "1080 Snowboarding (Europe) (En,Ja,Fr,De)": its row is a known dump with a label and a
    // number part and without the language tag, "1080 Snowboarding (E) [!]<HSD-1080>{193}".
    {"75a21679", "1080 Snowboarding (E) [!]<HSD-1080>{193}"},
};

TEST(CatalogueNameFromDat, SourceListGivesTheCatalogueRows) {
  const std::vector<SourcePair> pairs = SourcePairs();
  const std::map<std::string, std::string> rows = CatalogueNames();
  ASSERT_FALSE(pairs.empty());
  ASSERT_FALSE(rows.empty());
  size_t agree = 0;
  for (const SourcePair& pair : pairs) {
    const auto row = rows.find(pair.crc);
    ASSERT_NE(row, rows.end()) << "no row for " << pair.name;
    const std::string converted = CatalogueNameFromDat(pair.name);
    const auto handWritten = kHandWrittenRows.find(pair.crc);
    if (handWritten != kHandWrittenRows.end()) {
      EXPECT_EQ(row->second, handWritten->second) << "the hand-written row changed";
      EXPECT_NE(converted, row->second) << "no longer an exception: " << pair.name;
    } else {
      EXPECT_EQ(converted, row->second) << pair.name;
      agree += converted == row->second;
    }
  }
  RecordProperty("agree", std::to_string(agree));
  EXPECT_EQ(agree + kHandWrittenRows.size(), pairs.size());
}

struct NameCase {
  const char* dat;
  const char* catalogue;
};

TEST(CatalogueNameFromDat, ConvertsTellingNames) {
  const NameCase cases[] = {
      // Regions, alone and joined; a tag of regions and other words is kept.
      {"Controller Pak Test (Unknown)", "Controller Pak Test (Unk) [!]"},
      {"1080 Snowboarding (Japan, USA) (En,Ja)", "1080 Snowboarding (JU) (M2) [!]"},
      {"Snowboard Kids (Europe, Australia)", "Snowboard Kids (EA) [!]"},
      {"Top Gear Rally (Asia) (En)", "Top Gear Rally (As) [!]"},
      {"Game (USA,Korea)", "Game (UK) [!]"},
      {"Game (USA, Mars)", "Game (USA, Mars) [!]"},
      {"Game (USA,)", "Game (USA,) [!]"},
      {"Game (usa)", "Game (usa) [!]"},
      // Languages: a list counts, one is dropped, a script or country suffix is a language.
      {"007 - The World Is Not Enough (Europe) (En,Fr,De) (Beta)",
       "007 - The World Is Not Enough (E) (M3) (Beta) [!]"},
      {"Game (China) (Zh-Hans,En)", "Game (C) (M2) [!]"},
      {"Game (Europe) (En,,Fr)", "Game (E) (En,,Fr) [!]"},
      {"Game (Europe) (Fixed)", "Game (E) (Fixed) [!]"},
      // Revisions; other tags as written, in their order.
      {"Ogre Battle 64 - Person of Lordly Caliber (USA, Europe) (Rev 1) (Wii Virtual Console)",
       "Ogre Battle 64 - Person of Lordly Caliber (UE) (V1.1) (Wii Virtual Console) [!]"},
      {"Game (USA) (Rev 12)", "Game (U) (V1.12) [!]"},
      {"Game (USA) (Rev A)", "Game (U) (Rev A) [!]"},
      {"Game (USA) (Rev )", "Game (U) (Rev ) [!]"},
      {"Glover 2 (USA) (Unk Proto)", "Glover 2 (U) (Unk Proto) [!]"},
      {"Game (USA) (Beta 1) (1998-12-15) (#53)", "Game (U) (Beta 1) (1998-12-15) (#53) [!]"},
      // Flags: rewritten, run together after the tags, and no [!] beside any of them.
      {"Derby Stallion 64 (Japan) (Beta) [b]", "Derby Stallion 64 (J) (Beta) [b1]"},
      {"Game (USA) [b2]", "Game (U) [b1]"},
      {"Super Mario Star Road [Hack by Skelux Core]", "Super Mario Star Road [h1]"},
      {"Game (USA) [h]", "Game (U) [h1]"},
      {"Custom Robo (Japan) [T-En by Star Trinket]", "Custom Robo (J) [T+Eng]"},
      {"Game (USA) [a]", "Game (U) [a1]"},
      {"Game (USA) [a3]", "Game (U) [a3]"},
      {"Game (USA) [o1]", "Game (U) [o1]"},
      {"Game (USA) [!]", "Game (U) [!]"},
      {"Game [b] (USA) [a2]", "Game (U) [b1][a2]"},
      {"Game (USA) [hb]", "Game (U) [hb]"},
      // Year and publisher run together after the title are dropped, elsewhere kept.
      {"Legend of Zelda, The - Ocarina of Time Rev 0 (1998)(Nintendo)(US)[h10]",
       "Legend of Zelda, The - Ocarina of Time Rev 0 (U) [h1]"},
      {"Wonder Project J2 - Koruro no Mori no Jozet (1996)(Enix)(JP)[tr en][a2]",
       "Wonder Project J2 - Koruro no Mori no Jozet (J) [T+Eng][a2]"},
      {"Game (199x)(Publisher)(EU)(En,De)", "Game (E) (M2) [!]"},
      {"Game (2000-07-16)(Publisher)", "Game [!]"},
      {"Game (1998) (USA)", "Game (1998) (U) [!]"},
      {"Game (USA) (1998)(Publisher)", "Game (U) (1998) (Publisher) [!]"},
      {"Game (1998)", "Game (1998) [!]"},
      // No tags, no title.
      {"Zelda Boot Emu V2", "Zelda Boot Emu V2 [!]"},
      {"", ""},
      {"   ", ""},
      {"(USA) [b]", ""},
      {" ) ] (USA)", ""},
      // Damaged names: unclosed tags end with the name, stray brackets, empty tags and text
      // between tags go, and so do the bytes that would open a row's label or number.
      {"Game (USA", "Game (U) [!]"},
      {"Game (USA) (Beta", "Game (U) (Beta) [!]"},
      {"Game (USA) [b", "Game (U) [b1]"},
      {"Game (Beta (2)) (USA)", "Game (Beta 2) (U) [!]"},
      {"Game (Beta [b]) x", "Game (Beta b) [!]"},
      {"Game) Two] (USA)", "Game Two (U) [!]"},
      {"Game () [] ( ) (USA)", "Game (U) [!]"},
      {"Game (USA) and more (Beta)", "Game (U) (Beta) [!]"},
      {"Game <HSD-1080>{193} (USA)", "Game HSD-1080193 (U) [!]"},
      {"\tGame\r\n(USA)\x7f", "Game (U) [!]"},
      {"Game\x01Two (USA)", "Game Two (U) [!]"},
      {"Pok\xc3\xa9mon Stadium (Japan)", "Pok\xc3\xa9mon Stadium (J) [!]"},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(CatalogueNameFromDat(c.dat), c.catalogue) << c.dat;
  EXPECT_EQ(CatalogueNameFromDat(std::string_view("Game\0Two (USA)", 14)), "Game Two (U) [!]");
}

// What any result must be to serve as a row's name: empty, or a title, tags and flags with no
// control byte, no label or number bracket, and brackets that pair up without nesting.
void ExpectRowName(const std::string& dat, const std::string& name) {
  SCOPED_TRACE(::testing::Message() << "from \"" << dat << "\"");
  if (name.empty()) return;
  EXPECT_NE(name.front(), ' ');
  EXPECT_EQ(name.back(), ']') << name;
  char open = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_FALSE(byte < 32 || byte == 127 || c == '<' || c == '>' || c == '{' || c == '}') << name;
    if (c == '(' || c == '[') {
      ASSERT_EQ(open, 0) << name;
      open = c;
    } else if (c == ')' || c == ']') {
      ASSERT_EQ(open, c == ')' ? '(' : '[') << name;
      open = 0;
    }
  }
  EXPECT_EQ(open, 0) << name;
}

TEST(CatalogueNameFromDat, AnyBytesGiveARowName) {
  std::vector<std::string> names;
  // A name with every kind of tag and flag, cut at every length.
  const std::string full =
      "Wonder Project J2 (1996)(Enix)(JP)[tr en][a2] (Europe, Australia) (En,Fr) (Rev 1) "
      "(Beta (2)) [b][h10] <x>{1}";
  for (size_t length = 0; length <= full.size(); ++length)
    names.push_back(full.substr(0, length));
  // Every byte value among the brackets.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string b(1, static_cast<char>(byte));
    names.push_back("Game " + b + "(USA" + b + ") [" + b + "b]" + b + "(" + b);
  }
  // Bytes drawn from the characters that matter, by a fixed generator.
  const char kAlphabet[] = "()[]<>{}, -\tAbUSEnRv019x\x80";
  uint32_t state = 12345;
  for (int n = 0; n < 2000; ++n) {
    std::string name;
    for (int i = 0; i < 24; ++i) {
      state = state * 1103515245u + 12345u;
      name += kAlphabet[(state >> 16) % (sizeof kAlphabet - 1)];
    }
    names.push_back(name);
  }
  for (const std::string& name : names)
    ExpectRowName(name, CatalogueNameFromDat(name));
}

TEST(CatalogueNameFromDat, LongNamesTakeLinearTime) {
  const size_t n = 1 << 20;
  auto repeat = [](const std::string& piece, size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i)
      out += piece;
    return out;
  };
  const std::string title(n, 'A');
  EXPECT_EQ(CatalogueNameFromDat(title), title + " [!]");
  EXPECT_EQ(CatalogueNameFromDat("Game " + std::string(n, '(')), "Game [!]");
  EXPECT_EQ(CatalogueNameFromDat("Game " + std::string(n, '[')), "Game [!]");
  EXPECT_EQ(CatalogueNameFromDat(std::string(n, ')')), "");
  EXPECT_EQ(CatalogueNameFromDat("Game (" + repeat("En,", n) + "Fr)"),
            "Game (M" + std::to_string(n + 1) + ") [!]");
  EXPECT_EQ(CatalogueNameFromDat("Game (" + repeat("USA,", n) + "Japan)"),
            "Game (" + std::string(n, 'U') + "J) [!]");
  EXPECT_EQ(CatalogueNameFromDat("Game " + repeat("[b]", n)), "Game " + repeat("[b1]", n));
  EXPECT_EQ(CatalogueNameFromDat("Game " + repeat("()", n) + "(Rev 1)"), "Game (V1.1) [!]");
}

}  // namespace
}  // namespace vorn::datnames_test
