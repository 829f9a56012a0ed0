// The Logiqx XML DAT reader over a small list laid out as No-Intro writes one, damaged lists it
// must refuse with the line and reason, entity tricks it must not expand, the good list cut at
// every length, and a generated list of the size real ones have; and the writer, whose lists the
// reader must take back as they were.
#include "ident/dat_logiqx.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vorn::logiqx_test {
namespace {

// A No-Intro list: declaration, DOCTYPE, header, three games (the second with two roms, the
// third a machine whose rom has no crc), and elements and attributes the reader passes over.
const char kGoodXml[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
    "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
    "<datafile>\n"
    "\t<header>\n"
    "\t\t<name>Nintendo - Nintendo 64 (BigEndian)</name>\n"
    "\t\t<description>Nintendo - Nintendo 64 (BigEndian)</description>\n"
    "\t\t<version>20240101-000000</version>\n"
    "\t\t<homepage>No-Intro</homepage>\n"
    "\t\t<clrmamepro forcenodump=\"required\"/>\n"
    "\t</header>\n"
    "\t<game name=\"Alpha Quest (USA)\" id=\"0001\">\n"
    "\t\t<description>Alpha Quest (USA)</description>\n"
    "\t\t<rom name=\"Alpha Quest (USA).z64\" size=\"8388608\" crc=\"1A2B3C4D\" "
    "md5=\"0123456789ABCDEF0123456789abcdef\" "
    "sha1=\"00112233445566778899AABBCCDDEEFF00112233\" status=\"verified\"/>\n"
    "\t</game>\n"
    "\t<!-- a comment -->\n"
    "\t<game name=\"Beta &amp; Racer (Europe) (En,Fr,De)\" cloneof=\"Alpha Quest (USA)\">\n"
    "\t\t<description>Beta &amp; Racer</description>\n"
    "\t\t<release name=\"Beta\" region=\"EUR\"/>\n"
    "\t\t<rom name=\"Beta Racer (Europe).z64\" size=\"16777216\" crc=\"deadbeef\"/>\n"
    "\t\t<rom name=\"readme.txt\" size=\"12\" crc=\"00000000\" "
    "sha256=\"00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF\"/>\n"
    "\t</game>\n"
    "\t<machine name=\"gamma\">\n"
    "\t\t<disk name=\"gamma-cd\" sha1=\"ffffffffffffffffffffffffffffffffffffffff\"/>\n"
    "\t\t<rom name=\"gamma.v64\" size=\"4194304\" "
    "sha1=\"89ABCDEF0123456789abcdef0123456789ABCDEF\"/>\n"
    "\t</machine>\n"
    "</datafile>\n";

TEST(LogiqxDat, ReadsHeaderGamesAndRoms) {
  DatList list;
  DatError error;
  ASSERT_TRUE(ReadLogiqxDat(kGoodXml, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "Nintendo - Nintendo 64 (BigEndian)");
  EXPECT_EQ(list.description, "Nintendo - Nintendo 64 (BigEndian)");
  EXPECT_EQ(list.version, "20240101-000000");
  ASSERT_EQ(list.games.size(), 3u);

  const DatGame& alpha = list.games[0];
  EXPECT_EQ(alpha.name, "Alpha Quest (USA)");
  ASSERT_EQ(alpha.roms.size(), 1u);
  EXPECT_EQ(alpha.roms[0].name, "Alpha Quest (USA).z64");
  EXPECT_EQ(alpha.roms[0].size, 8388608u);
  EXPECT_EQ(alpha.roms[0].crc, 0x1a2b3c4du);
  EXPECT_EQ(alpha.roms[0].md5, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(alpha.roms[0].sha1, "00112233445566778899aabbccddeeff00112233");
  EXPECT_EQ(alpha.roms[0].sha256, "");

  const DatGame& beta = list.games[1];
  EXPECT_EQ(beta.name, "Beta & Racer (Europe) (En,Fr,De)");
  ASSERT_EQ(beta.roms.size(), 2u);  // the release is not a rom
  EXPECT_EQ(beta.roms[0].name, "Beta Racer (Europe).z64");
  EXPECT_EQ(beta.roms[0].size, 16777216u);
  EXPECT_EQ(beta.roms[0].crc, 0xdeadbeefu);
  EXPECT_EQ(beta.roms[1].name, "readme.txt");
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

// Forms a real list may take that the small one does not show: a byte order mark, CRLF line
// ends, single quotes, character references, CDATA, no header, values at their edges.
TEST(LogiqxDat, TakesOtherFormsAndEdgeValues) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n"
      "<datafile>\r\n"
      "<game name='d&#233;j&#xE0; &lt;vu&gt;'><rom name='a.bin' size='18446744073709551615' "
      "crc='FFFFFFFF'/><rom name='b.bin' size='0000'/></game>\r\n"
      "<game name=''><description><![CDATA[<rom name=\"not a rom\"/>]]></description></game>\r\n"
      "</datafile>";
  DatList list;
  DatError error;
  ASSERT_TRUE(ReadLogiqxDat(text, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "");
  ASSERT_EQ(list.games.size(), 2u);
  EXPECT_EQ(list.games[0].name, "d\xC3\xA9j\xC3\xA0 <vu>");
  ASSERT_EQ(list.games[0].roms.size(), 2u);
  EXPECT_EQ(list.games[0].roms[0].size, UINT64_MAX);
  EXPECT_EQ(list.games[0].roms[0].crc, 0xffffffffu);
  EXPECT_EQ(list.games[0].roms[1].size, 0u);
  EXPECT_FALSE(list.games[0].roms[1].crc.has_value());
  EXPECT_EQ(list.games[1].name, "");
  EXPECT_TRUE(list.games[1].roms.empty());
}

struct Damaged {
  const char* label;
  std::string text;
  size_t line;
  const char* what;
};

void PrintTo(const Damaged& c, std::ostream* os) { *os << c.label; }

std::string InGame(const std::string& roms) {
  return "<datafile>\n<game name=\"g\">\n" + roms + "\n</game>\n</datafile>\n";
}

std::string ManyRoms(size_t count) {
  std::string text = "<datafile><game name=\"many\">\n";
  for (size_t i = 0; i < count; ++i)
    text += "<rom name=\"r\"/>\n";
  return text + "</game></datafile>\n";
}

const std::vector<Damaged>& DamagedLists() {
  static const std::string good = kGoodXml;
  static const std::vector<Damaged> cases = {
      // cut in the middle, and text that is no XML
      {"cut in game", good.substr(0, good.find("<machine")), 22,
       "not XML: Start-end tags mismatch"},
      {"cut in attribute", good.substr(0, good.find("crc=\"dead") + 7), 19,
       "not XML: Error parsing element attribute"},
      {"cut in declaration", "<?xml vers", 1,
       "not XML: Error parsing document declaration/processing instruction"},
      {"empty", "", 1, "not XML: No document element found"},
      {"clrmamepro text", "clrmamepro (\n\tname x\n)\n", 3, "not XML: No document element found"},
      {"tags crossed", "<datafile>\n<game name=\"a\">\n</datafile>\n</game>", 3,
       "not XML: Start-end tags mismatch"},
      {"unquoted attribute", "<datafile>\n<game name=a/>\n</datafile>", 2,
       "not XML: Error parsing element attribute"},
      // the wrong document
      {"wrong root", "<?xml version=\"1.0\"?>\n<softwarelist name=\"n64\">\n</softwarelist>", 2,
       "no datafile element"},
      {"datafile not first", "<mame/>\n<datafile/>", 1, "no datafile element"},
      // values
      {"crc too short", InGame("<rom name=\"b\" crc=\"1234567\"/>"), 3, "bad crc in game g"},
      {"crc too long", InGame("<rom name=\"b\" crc=\"123456789\"/>"), 3, "bad crc in game g"},
      {"crc not hex", InGame("<rom name=\"b\" crc=\"1234567g\"/>"), 3, "bad crc in game g"},
      {"crc with prefix", InGame("<rom name=\"b\" crc=\"0x123456\"/>"), 3, "bad crc in game g"},
      {"crc with space", InGame("<rom name=\"b\" crc=\" 1234567\"/>"), 3, "bad crc in game g"},
      {"crc empty", InGame("<rom name=\"b\" crc=\"\"/>"), 3, "bad crc in game g"},
      {"size signed", InGame("<rom name=\"b\" size=\"-1\"/>"), 3, "bad size in game g"},
      {"size not digits", InGame("<rom name=\"b\" size=\"12k\"/>"), 3, "bad size in game g"},
      {"size empty", InGame("<rom name=\"b\" size=\"\"/>"), 3, "bad size in game g"},
      {"size overflow", InGame("<rom name=\"b\" size=\"18446744073709551616\"/>"), 3,
       "bad size in game g"},
      {"md5 short", InGame("<rom name=\"b\" md5=\"0123456789abcdef0123456789abcde\"/>"), 3,
       "bad md5 in game g"},
      {"sha1 not hex",
       InGame("<rom name=\"b\" sha1=\"0123456789abcdef0123456789abcdef0123456z\"/>"), 3,
       "bad sha1 in game g"},
      {"sha256 long", InGame("<rom name=\"b\" sha256=\"" + std::string(65, 'a') + "\"/>"), 3,
       "bad sha256 in game g"},
      // structure
      {"crc twice", InGame("<rom name=\"b\"\n crc=\"00000000\" crc=\"00000000\"/>"), 3,
       "crc given twice in game g"},
      {"rom without name", InGame("<rom name=\"a\"/>\n<rom size=\"1\"/>"), 4,
       "rom without a name in game g"},
      {"game without name", "<datafile>\n<game>\n<rom name=\"b\"/>\n</game>\n</datafile>", 2,
       "game without a name"},
      {"machine without name", "<datafile>\n\n<machine id=\"1\"/></datafile>", 3,
       "machine without a name"},
      {"game name twice", "<datafile>\n<game name=\"a\" name=\"b\"/></datafile>", 2,
       "game name given twice"},
      {"second header", "<datafile>\n<header/>\n<header/>\n</datafile>", 3, "second header"},
      // limits
      {"too many roms", ManyRoms(kDatMaxRomsPerGame + 1), kDatMaxRomsPerGame + 2,
       "too many roms in game many"},
  };
  return cases;
}

class LogiqxDamaged : public ::testing::TestWithParam<Damaged> {};

// The reader stops at the fault with its line and reason, and hands out nothing of the list.
TEST_P(LogiqxDamaged, RefusedWithLineAndReason) {
  const Damaged& c = GetParam();
  DatList list;
  list.name = "left from before";
  list.games.push_back({"left from before", {}});
  DatError error;
  EXPECT_FALSE(ReadLogiqxDat(c.text, &list, &error));
  EXPECT_EQ(error.what, c.what);
  EXPECT_EQ(error.line, c.line);
  EXPECT_TRUE(list.name.empty());
  EXPECT_TRUE(list.games.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, LogiqxDamaged, ::testing::ValuesIn(DamagedLists()),
                         [](const ::testing::TestParamInfo<Damaged>& info) {
                           std::string name = info.param.label;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Entities declared in the DOCTYPE are never expanded, nor external ones fetched: the billion
// laughs (ten levels, each ten of the one below) and a reference to a local file are read as
// lists whose text holds the references as written, at once and in a few kilobytes.
TEST(LogiqxDat, DeclaredEntitiesStayAsWritten) {
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n <!ENTITY lol \"lol\">\n";
  for (int level = 1; level <= 9; ++level) {
    laughs += " <!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      laughs += level == 1 ? "&lol;" : "&lol" + std::to_string(level - 1) + ";";
    laughs += "\">\n";
  }
  laughs +=
      "]>\n<datafile><header><name>&lol9;</name></header>"
      "<game name=\"&lol9;\"><rom name=\"&lol9;.z64\" crc=\"00000000\"/></game></datafile>\n";
  const std::string external =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE datafile [ <!ENTITY xxe SYSTEM \"file:///etc/hostname\"> ]>\n"
      "<datafile><header><name>&xxe;</name></header><game name=\"a&xxe;b\"/></datafile>\n";

  DatList list;
  DatError error;
  ASSERT_TRUE(ReadLogiqxDat(laughs, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "&lol9;");
  ASSERT_EQ(list.games.size(), 1u);
  EXPECT_EQ(list.games[0].name, "&lol9;");
  ASSERT_EQ(list.games[0].roms.size(), 1u);
  EXPECT_EQ(list.games[0].roms[0].name, "&lol9;.z64");

  ASSERT_TRUE(ReadLogiqxDat(external, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "&xxe;");
  ASSERT_EQ(list.games.size(), 1u);
  EXPECT_EQ(list.games[0].name, "a&xxe;b");
}

// The good list cut at every length: no crash, and a refusal with nothing handed out for every
// cut before the datafile element is closed; after it, the whole list.
TEST(LogiqxDat, EveryCutIsRefusedUntilTheListIsClosed) {
  const std::string good = kGoodXml;
  const size_t closed = good.find("</datafile>") + std::string("</datafile>").size();
  DatError error;
  for (size_t length = 0; length < good.size(); ++length) {
    DatList list;
    list.games.push_back({"left from before", {}});
    const bool read = ReadLogiqxDat(std::string_view(good).substr(0, length), &list, &error);
    if (length < closed) {
      ASSERT_FALSE(read) << "cut at " << length;
      EXPECT_TRUE(list.games.empty()) << "cut at " << length;
      EXPECT_GE(error.line, 1u) << "cut at " << length;
      EXPECT_LE(error.line, 30u) << "cut at " << length;
      EXPECT_EQ(error.what.rfind("not XML: ", 0), 0u) << "cut at " << length << ": " << error.what;
    } else {
      ASSERT_TRUE(read) << "cut at " << length << ": " << error.what;
      EXPECT_EQ(list.games.size(), 3u);
    }
  }
}

// A list of the size No-Intro's has, generated: every game and value comes back as written.
TEST(LogiqxDat, ReadsAGeneratedListOfThreeThousandGames) {
  constexpr uint32_t kGames = 3000;
  std::string text =
      "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Generated</name>"
      "<version>1</version></header>\n";
  char line[320];
  for (uint32_t i = 0; i < kGames; ++i) {
    const uint32_t crc = i * 2654435761u;
    std::snprintf(line, sizeof line,
                  "\t<game name=\"Game %04" PRIu32
                  " (USA)\">\n"
                  "\t\t<description>Game %04" PRIu32
                  " (USA)</description>\n"
                  "\t\t<rom name=\"Game %04" PRIu32 " (USA).z64\" size=\"%" PRIu32
                  "\" crc=\"%08" PRIX32 "\" md5=\"%032" PRIx32 "\" sha1=\"%040" PRIx32
                  "\"/>\n\t</game>\n",
                  i, i, i, (i + 1) * 1048576u, crc, crc, ~crc);
    text += line;
  }
  text += "</datafile>\n";

  DatList list;
  DatError error;
  ASSERT_TRUE(ReadLogiqxDat(text, &list, &error)) << error.line << ": " << error.what;
  EXPECT_EQ(list.name, "Generated");
  ASSERT_EQ(list.games.size(), kGames);
  for (uint32_t i = 0; i < kGames; ++i) {
    const DatGame& game = list.games[i];
    const uint32_t crc = i * 2654435761u;
    char name[32], md5[40], sha1[48];
    std::snprintf(name, sizeof name, "Game %04" PRIu32 " (USA)", i);
    std::snprintf(md5, sizeof md5, "%032" PRIx32, crc);
    std::snprintf(sha1, sizeof sha1, "%040" PRIx32, ~crc);
    ASSERT_EQ(game.name, name);
    ASSERT_EQ(game.roms.size(), 1u) << name;
    EXPECT_EQ(game.roms[0].name, std::string(name) + ".z64");
    EXPECT_EQ(game.roms[0].size, (i + 1) * 1048576ull);
    EXPECT_EQ(game.roms[0].crc, crc);
    EXPECT_EQ(game.roms[0].md5, md5);
    EXPECT_EQ(game.roms[0].sha1, sha1);
  }
}

// Every field of a list, absent ones as "-": two lists are the same when these are, and a
// difference shows as one line.
std::string Describe(const DatList& list) {
  std::string out = "list [" + list.name + "] [" + list.description + "] [" + list.version + "]\n";
  for (const DatGame& game : list.games) {
    out += "game [" + game.name + "]\n";
    for (const DatRom& rom : game.roms) {
      out += "  rom [" + rom.name + "] size " + (rom.size ? std::to_string(*rom.size) : "-") +
             " crc " + (rom.crc ? std::to_string(*rom.crc) : "-") + " md5 " + rom.md5 + " sha1 " +
             rom.sha1 + " sha256 " + rom.sha256 + "\n";
    }
  }
  return out;
}

// The layout other tools are given: declaration, DOCTYPE, header, the game's name as its
// description, crc as 8 lower-case digits, absent fields left out, and nothing for no games.
TEST(LogiqxWrite, WritesTheLogiqxLayout) {
  const DatList list{"Missing",
                     "Missing games",
                     "1",
                     {{"Alpha (USA)",
                       {{"Alpha (USA).z64", 1024, 0xABCu, "", "", ""},
                        {"x.bin", std::nullopt, std::nullopt, "",
                         "0123456789abcdef0123456789abcdef01234567", ""}}}}};
  const std::string prologue =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
      "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
      "<datafile>\n"
      "\t<header>\n";
  EXPECT_EQ(WriteLogiqxDat(list),
            prologue +
                "\t\t<name>Missing</name>\n"
                "\t\t<description>Missing games</description>\n"
                "\t\t<version>1</version>\n"
                "\t</header>\n"
                "\t<game name=\"Alpha (USA)\">\n"
                "\t\t<description>Alpha (USA)</description>\n"
                "\t\t<rom name=\"Alpha (USA).z64\" size=\"1024\" crc=\"00000abc\"/>\n"
                "\t\t<rom name=\"x.bin\" sha1=\"0123456789abcdef0123456789abcdef01234567\"/>\n"
                "\t</game>\n"
                "</datafile>\n");
  EXPECT_EQ(WriteLogiqxDat({}), prologue +
                                    "\t\t<name></name>\n"
                                    "\t\t<description></description>\n"
                                    "\t\t<version></version>\n"
                                    "\t</header>\n"
                                    "</datafile>\n");
}

// Lists whose texts hold every character XML gives a meaning, non-ASCII UTF-8 and the blanks a
// parser would normalise (line ends, blanks in attributes), with roms bearing each field alone,
// all or none, at the edges of their values; and the empty list. Each comes back as it was.
TEST(LogiqxWrite, ReadsBackAsWritten) {
  const std::string md5 = "0123456789abcdef0123456789abcdef";
  const std::string sha1 = "00112233445566778899aabbccddeeff00112233";
  const std::string sha256 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  const std::string marks = "& < > \" ' ]]> &amp; &#65;";
  const std::string utf8 = "d\xC3\xA9j\xC3\xA0 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  const std::string blanks = "\ta  b\r\nc\rd\n ";
  const DatList rich{marks + utf8,
                     blanks + utf8,
                     "20240101 " + marks,
                     {{marks,
                       {{"all" + marks, 8388608, 0x0000abcdu, md5, sha1, sha256},
                        {"", std::nullopt, std::nullopt, "", "", ""},
                        {"size only", 0, std::nullopt, "", "", ""},
                        {"crc only", std::nullopt, 0u, "", "", ""},
                        {"md5 only", std::nullopt, std::nullopt, md5, "", ""},
                        {"sha1 only", std::nullopt, std::nullopt, "", sha1, ""},
                        {"sha256 only", std::nullopt, std::nullopt, "", "", sha256},
                        {blanks, UINT64_MAX, 0xffffffffu, "", "", ""}}},
                      {"", {}},
                      {utf8 + blanks, {{utf8, 1, 1u, "", "", ""}}}}};

  for (const DatList& list : {rich, DatList{}}) {
    const std::string text = WriteLogiqxDat(list);
    SCOPED_TRACE(text);
    DatList read;
    DatError error;
    ASSERT_TRUE(ReadLogiqxDat(text, &read, &error)) << error.line << ": " << error.what;
    EXPECT_EQ(Describe(read), Describe(list));
  }
}

// Text XML 1.0 cannot carry is written as '?', one for each such character or each byte of a
// sequence that is not well-formed UTF-8, in every place a text goes; the characters just inside
// the allowed ranges pass unchanged.
TEST(LogiqxWrite, ReplacesWhatXmlCannotCarry) {
  const struct {
    const char* label;
    std::string text, readBack;
  } cases[] = {
      {"controls", "a\x01z\x1Fy\x0B\x0C", "a?z?y??"},
      {"NUL", std::string("a\0b", 3), "a?b"},
      {"DEL is allowed", "a\x7F", "a\x7F"},
      {"lone continuation", "a\x80z\xBF", "a?z?"},
      {"cut at the end", "a\xC3", "a?"},
      {"cut before ASCII", "\xE6\x97x", "??x"},
      {"cut before a lead", "\xF0\x9F\xC3\xA9", "??\xC3\xA9"},
      {"overlong two", "\xC0\xAF\xC1\xBF", "????"},
      {"overlong three", "\xE0\x9F\xBF", "???"},
      {"overlong four", "\xF0\x8F\xBF\xBF", "????"},
      {"surrogate", "\xED\xA0\x80\xED\xBF\xBF", "??????"},
      {"past U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80", "????????"},
      {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "??"},
      {"edges allowed",  // U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFD, U+10000, U+10FFFF
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80"
       "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const DatList list{c.text, c.text, c.text, {{c.text, {{c.text, 1, 1u, "", "", ""}}}}};
    DatList read;
    DatError error;
    ASSERT_TRUE(ReadLogiqxDat(WriteLogiqxDat(list), &read, &error))
        << error.line << ": " << error.what;
    const DatList expected{
        c.readBack, c.readBack, c.readBack, {{c.readBack, {{c.readBack, 1, 1u, "", "", ""}}}}};
    EXPECT_EQ(Describe(read), Describe(expected));
  }
}

}  // namespace
}  // namespace vorn::logiqx_test
