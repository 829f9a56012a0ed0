// The clrmamepro DAT reader over a small list laid out as real ones are, edge values it must take,
// damaged lists it must refuse with the line and reason, and the good list cut at every length.
#include "ident/dat_clrmamepro.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::clrmamepro_test {
namespace {

// A header, three games (the second with two roms and an escaped quote in its name, the third a
// machine whose rom has no crc but a sha1), and blocks and keys the reader passes over.
const char kGoodDat[] =
    "clrmamepro (\n"
    "\tname \"Nintendo - Nintendo 64 (BigEndian)\"\n"
    "\tdescription \"Nintendo - Nintendo 64 (BigEndian)\"\n"
    "\tversion 20240101-000000\n"
    "\tcomment \"a list for the tests\"\n"
    ")\n"
    "\n"
    "game (\n"
    "\tname \"Alpha Quest (USA)\"\n"
    "\tdescription \"Alpha Quest (USA)\"\n"
    "\trom ( name \"Alpha Quest (USA).z64\" size 8388608 crc 1A2B3C4D "
    "md5 0123456789ABCDEF0123456789abcdef sha1 00112233445566778899AABBCCDDEEFF00112233 )\n"
    ")\n"
    "\n"
    "game (\n"
    "\tname \"Beta \\\"Racer\\\" (Europe) (En,Fr,De)\"\n"
    "\tcloneof \"Alpha Quest (USA)\"\n"
    "\trom ( name \"Beta Racer (Europe).z64\" size 16777216 crc deadbeef flags verified )\n"
    "\trom ( name readme.txt size 12 crc 00000000 sha256 "
    "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF )\n"
    ")\n"
    "\n"
    "resource ( name bios rom ( name bios.bin size 1 crc 12345678 ) )\n"
    "\n"
    "machine (\n"
    "\tname gamma\n"
    "\tyear 1998\n"
    "\tdisk ( name gamma-cd sha1 ffffffffffffffffffffffffffffffffffffffff )\n"
    "\trom ( name gamma.v64 size 4194304 sha1 89ABCDEF0123456789abcdef0123456789ABCDEF nodump )\n"
    ")\n";

// Reads the whole good list. Mixed-case hex must come back lower case, \" must unescape, the
// machine must read as a game, and the top-level resource, disk, flags and the lone nodump must
// all be passed over.
TEST(ClrmameproDat, ReadsHeaderGamesAndRoms) {
  DatList list;
  DatError error;
  ASSERT_TRUE(ReadClrmameproDat(kGoodDat, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "Nintendo - Nintendo 64 (BigEndian)");
  EXPECT_EQ(list.description, "Nintendo - Nintendo 64 (BigEndian)");
  EXPECT_EQ(list.version, "20240101-000000");
  // Three games, not four: the resource block is skipped whole, rom included.
  ASSERT_EQ(list.games.size(), 3u);

  const DatGame& alpha = list.games[0];
  EXPECT_EQ(alpha.name, "Alpha Quest (USA)");
  ASSERT_EQ(alpha.roms.size(), 1u);
  EXPECT_EQ(alpha.roms[0].name, "Alpha Quest (USA).z64");
  EXPECT_EQ(alpha.roms[0].size, 8388608u);
  EXPECT_EQ(alpha.roms[0].crc, 0x1a2b3c4du);
  EXPECT_EQ(alpha.roms[0].md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(alpha.roms[0].sha1, "00112233445566778899aabbccddeeff00112233");
  // An absent hash stays an empty string.
  EXPECT_EQ(alpha.roms[0].sha256, "");

  const DatGame& beta = list.games[1];
  EXPECT_EQ(beta.name, "Beta \"Racer\" (Europe) (En,Fr,De)");
  ASSERT_EQ(beta.roms.size(), 2u);
  EXPECT_EQ(beta.roms[0].name, "Beta Racer (Europe).z64");
  EXPECT_EQ(beta.roms[0].crc, 0xdeadbeefu);
  EXPECT_EQ(beta.roms[1].name, "readme.txt");
  EXPECT_EQ(beta.roms[1].size, 12u);
  // crc 00000000 is a present value of zero, unlike gamma's crc, which is absent.
  EXPECT_EQ(beta.roms[1].crc, 0u);
  EXPECT_EQ(beta.roms[1].sha256,
            "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

  const DatGame& gamma = list.games[2];
  EXPECT_EQ(gamma.name, "gamma");
  ASSERT_EQ(gamma.roms.size(), 1u);  // the disk is not a rom
  EXPECT_EQ(gamma.roms[0].size, 4194304u);
  EXPECT_FALSE(gamma.roms[0].crc.has_value());
  EXPECT_EQ(gamma.roms[0].sha1, "89abcdef0123456789abcdef0123456789abcdef");
}

// Values at the edges of what the format allows, each read in a one-rom game.
TEST(ClrmameproDat, TakesEdgeValues) {
  // These are 15 open parentheses under key x, read at depth 1 inside the game. SkipValue refuses
  // only when depth plus open exceeds 16, and 1 + 15 = 16 passes.
  const std::string deep = std::string(kDatMaxDepth - 1, '(') + std::string(kDatMaxDepth - 1, ')');
  // Exactly kDatMaxToken bytes. Words fail only above that, and strings fail only when a 4097th
  // byte would be added, so this fits both as a word and as a string.
  const std::string longest(kDatMaxToken, 'x');
  const std::string text =
      "\xEF\xBB\xBF"
      "game (\r\n name \"dir\\\\sub\\file \\\"q\\\"\"\r\n"
      " x " +
      deep +
      "\r\n"
      " rom ( name " +
      longest +
      " size 18446744073709551615 crc FFFFFFFF status )\r\n"
      " rom ( name \"" +
      longest +
      "\" size 0000 )\r\n"
      ")\r\n"
      "trailing";
  DatList list;
  DatError error;
  ASSERT_TRUE(ReadClrmameproDat(text, &list, &error)) << error.line << ": " << error.what;
  ASSERT_EQ(list.games.size(), 1u);
  EXPECT_EQ(list.games[0].name, "dir\\sub\\file \"q\"");
  ASSERT_EQ(list.games[0].roms.size(), 2u);
  EXPECT_EQ(list.games[0].roms[0].name, longest);
  EXPECT_EQ(list.games[0].roms[0].size, UINT64_MAX);
  EXPECT_EQ(list.games[0].roms[0].crc, 0xffffffffu);
  EXPECT_EQ(list.games[0].roms[1].name, longest);
  EXPECT_EQ(list.games[0].roms[1].size, 0u);
  EXPECT_FALSE(list.games[0].roms[1].crc.has_value());
}

// label names the test case; line and what are the error the reader must report.
struct Damaged {
  const char* label;
  std::string text;
  size_t line;
  const char* what;
};

// Prints only the label, so gtest does not dump texts of several kilobytes when a case fails.
void PrintTo(const Damaged& c, std::ostream* os) { *os << c.label; }

std::string ManyRoms(size_t count) {
  std::string text = "game ( name many\n";
  for (size_t i = 0; i < count; ++i)
    text += "rom ( name r )\n";
  return text + ")\n";
}

// The expected line is where the failing token starts. For a cut file that is the end token,
// counted after trailing white space: "clrmamepro (\n\tname x\n" has two line ends, so the line is
// 3.
const std::vector<Damaged>& DamagedLists() {
  static const std::vector<Damaged> cases = {
      // cut in the middle
      {"cut in header", "clrmamepro (\n\tname x\n", 3,
       "unexpected end of file inside clrmamepro header"},
      {"cut in game", "game (\n\tname a\n", 3, "unexpected end of file inside game"},
      {"cut in machine", "machine ( name a", 1, "unexpected end of file inside machine"},
      {"cut in rom", "game (\n\tname a\n\trom ( name b size 1", 3,
       "unexpected end of file inside rom"},
      {"cut in string", "game ( name \"Alpha Qu", 1, "string not closed"},
      {"cut after key", "game ( name a )\ngame", 2, "no ( after game"},
      {"cut after name", "game ( name", 1, "no value after name"},
      {"cut in skipped block", "game ( name a )\nresource ( rom ( name y )", 2,
       "unexpected end of file inside resource"},
      // values
      {"crc too short", "game ( name a rom ( name b crc 1234567 ) )", 1, "bad crc"},
      {"crc too long", "game ( name a rom ( name b crc 123456789 ) )", 1, "bad crc"},
      {"crc not hex", "game ( name a rom ( name b crc 1234567g ) )", 1, "bad crc"},
      {"crc with prefix", "game ( name a rom ( name b crc 0x123456 ) )", 1, "bad crc"},
      {"size signed", "game ( name a rom ( name b size -1 ) )", 1, "bad size"},
      {"size plus", "game ( name a rom ( name b size +1 ) )", 1, "bad size"},
      {"size not digits", "game ( name a\nrom ( name b size 12k ) )", 2, "bad size"},
      {"size empty", "game ( name a rom ( name b size \"\" ) )", 1, "bad size"},
      {"size overflow", "game ( name a rom ( name b size 18446744073709551616 ) )", 1, "bad size"},
      {"md5 short", "game ( name a rom ( name b md5 0123456789abcdef0123456789abcde ) )", 1,
       "bad md5"},
      {"sha1 not hex",
       "game ( name a rom ( name b sha1 0123456789abcdef0123456789abcdef0123456z ) )", 1,
       "bad sha1"},
      {"sha256 long", "game ( name a rom ( name b sha256 " + std::string(65, 'a') + " ) )", 1,
       "bad sha256"},
      // structure
      {"extra close", "game ( name a )\n)\n", 2, "unbalanced parenthesis"},
      {"close in rom", "game ( name a rom ( name b ) ) )", 1, "unbalanced parenthesis"},
      {"open without key", "game ( name a ( ) )", 1, "block without a key"},
      {"string as key", "game ( name a \"size\" 1 )", 1, "string where a key belongs"},
      {"rom not a block", "game ( name a rom b )", 1, "no ( after rom"},
      {"name is a block", "game ( name ( a ) )", 1, "no value after name"},
      {"string over line end", "game (\nname \"a\nb\" )", 2, "string not closed"},
      {"crc twice", "game ( name a rom ( name b crc 00000000 crc 00000000 ) )", 1,
       "crc given twice"},
      {"game without name", "game ( rom ( name b )\n)", 2, "game without a name"},
      {"rom without name", "game ( name a rom ( size 1 ) )", 1, "rom without a name"},
      {"second header", "clrmamepro ( name a )\nclrmamepro ( name b )", 2,
       "second clrmamepro header"},
      // limits
      {"nesting too deep",
       "game ( name a\nx " + std::string(kDatMaxDepth, '(') + std::string(kDatMaxDepth, ')') + " )",
       2, "nesting too deep"},
      {"word too long", "game ( name a\ndescription " + std::string(kDatMaxToken + 1, 'w') + " )",
       2, "token too long"},
      {"string too long",
       "game ( name a\ndescription \"" + std::string(kDatMaxToken + 1, 's') + "\" )", 2,
       "token too long"},
      {"too many roms", ManyRoms(kDatMaxRomsPerGame + 1), kDatMaxRomsPerGame + 2,
       "too many roms in game"},
  };
  return cases;
}

// A fixture that runs one test per Damaged case.
class ClrmameproDamaged : public ::testing::TestWithParam<Damaged> {};

// The reader stops at the fault with its line and reason, and hands out nothing of the list.
TEST_P(ClrmameproDamaged, RefusedWithLineAndReason) {
  const Damaged& c = GetParam();
  DatList list;
  // The list is filled beforehand, so the test shows that a failure empties *list instead of
  // leaving old or partial content.
  list.name = "left from before";
  list.games.push_back({"left from before", {}});
  DatError error;
  EXPECT_FALSE(ReadClrmameproDat(c.text, &list, &error));
  EXPECT_EQ(error.what, c.what);
  EXPECT_EQ(error.line, c.line);
  EXPECT_TRUE(list.name.empty());
  EXPECT_TRUE(list.games.empty());
}

// Test names allow only letters, digits and '_', so every other label byte becomes '_'. The
// unsigned char cast keeps each byte in the range isalnum accepts.
INSTANTIATE_TEST_SUITE_P(Table, ClrmameproDamaged, ::testing::ValuesIn(DamagedLists()),
                         [](const ::testing::TestParamInfo<Damaged>& info) {
                           std::string name = info.param.label;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The good list cut at every length: no crash, and either a refusal with nothing handed out, or
// (a cut between blocks) the games before the cut, whole.
TEST(ClrmameproDat, EveryCutIsReadWholeOrRefused) {
  const std::string good = kGoodDat;
  DatList whole;
  DatError error;
  ASSERT_TRUE(ReadClrmameproDat(good, &whole, &error));
  size_t refused = 0;
  // Every prefix from 0 to size - 1 bytes is tried. A prefix succeeds only where the top level
  // ends cleanly, such as between blocks, at length 0, or after a cut word standing alone as a
  // key.
  for (size_t length = 0; length < good.size(); ++length) {
    DatList list;
    // The stale game proves that success replaces the list too.
    list.games.push_back({"left from before", {}});
    if (ReadClrmameproDat(std::string_view(good).substr(0, length), &list, &error)) {
      // A successful cut must give a leading run of the whole list's games, each with all its
      // roms.
      ASSERT_LE(list.games.size(), whole.games.size()) << "cut at " << length;
      for (size_t i = 0; i < list.games.size(); ++i) {
        EXPECT_EQ(list.games[i].name, whole.games[i].name) << "cut at " << length;
        EXPECT_EQ(list.games[i].roms.size(), whole.games[i].roms.size()) << "cut at " << length;
      }
    } else {
      ++refused;
      EXPECT_TRUE(list.games.empty()) << "cut at " << length;
      EXPECT_GE(error.line, 1u);
      EXPECT_FALSE(error.what.empty());
    }
  }
  // Most bytes lie inside some block, so more than half of the cuts must be refused.
  EXPECT_GT(refused, good.size() / 2);
}

}  // namespace
}  // namespace vorn::clrmamepro_test
