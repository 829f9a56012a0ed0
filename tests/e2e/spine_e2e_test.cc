// End to end: the usage screen, mode conflicts, the catalogue runs (audit and CRC-file export)
// and start-up with missing or damaged files beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "e2e/e2e_support.h"

namespace vorn::testing {
namespace {

// Reads the catalogue row file the build names, one string per line in file order; if the file
// cannot be opened the loop never runs and the vector is empty.
std::vector<std::string> CatalogueRows() {
  std::ifstream in(VORN_CATALOGUE_ROWS);
  std::vector<std::string> rows;
  for (std::string line; std::getline(in, line);)
    rows.push_back(line);
  return rows;
}

// The name starts at column 18, after the two 8-digit CRCs at columns 0–7 and 9–16, as the export
// test also assumes. Each "<...>" tag is removed, along with a "{...}" group that follows it
// directly, so "Foo <x>{y} (E)" becomes "Foo  (E)".
std::string DisplayNameOf(const std::string& row) {
  return std::regex_replace(row.substr(18), std::regex("<[^>]*>(\\{[^}]*\\})?"), "");
}

// Splits on '\n'. getline adds no empty element after a final newline, so a text of N
// newline-ended lines gives exactly N entries, which is what the export test's body count relies
// on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// The two lines a run prints first when neither the grouping file nor the database is beside the
// program; the config path is prefixed with the program's folder.
std::string StartupMessages(const ProgramSandbox& box) {
  return "Cannot open " + box.ProgramDir() + "VornInfo.cfg Using Defaults\n" +
         "Unable to open VornN64.db\n";
}

// A bare run sends the banner and statistics to standard output and the usage screen to standard
// error, and writes nothing into the collection folder.
TEST(SpineEndToEnd, NoArgumentsShowsTheUsageScreenAndStatistics) {
  ProgramSandbox box;
  RunResult r = box.Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + StatsLine());
  EXPECT_EQ(r.err, kUsageScreen);
  EXPECT_TRUE(box.CollTree().empty());

  // A rejected keyword: its warning, then the same screen.
  r = box.Run({"quiet", "bogus", "list"});
  // The warning comes before the banner and no listing runs, even though "list" follows the bad
  // keyword.
  EXPECT_EQ(r.out, "\nWARNING:\n\n'bogus' is not a valid command\n\n" + std::string(kBanner) +
                       StatsLine());
  EXPECT_EQ(r.err, kUsageScreen);
}

// A conflict is reported before any statistics, so standard output stays empty and everything goes
// to standard error.
TEST(SpineEndToEnd, TwoMainModesShowTheConflictAndNoStatistics) {
  ProgramSandbox box;
  const std::string conflict =
      "Cannot use more than one of 'scan', 'list' or 'rename'\n"
      "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n";
  // Each set combines two modes, or two options, that cannot be used together; "sep_" is accepted
  // as the separator keyword here.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"list", "rename"},
                                             {"move", "inplace"},
                                             {"dirs", "inplace"},
                                             {"sep_", "nosep", "list"},
                                             {"list", "preview"},
                                             {"preview", "scan"}}) {
    RunResult r = box.Run(args, "typed\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, kBanner + std::string(kUsageScreen) + conflict) << args[0];
  }
}

// With no grouping file, the cannot-open message appears twice: once at start-up and again when
// the audit reads the file.
TEST(SpineEndToEnd, AuditWithoutGroupingFileSaysSoTwice) {
  ProgramSandbox box;
  RunResult r = box.Run({"audit"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, StartupMessages(box) + StatsLine() + "Unmatched listings in VornInfo.cfg\n" +
                       "Cannot open " + box.ProgramDir() + "VornInfo.cfg Using Defaults\n" +
                       "VornInfo.cfg not found or no entries for [N64]\n \n");
}

// The expected output is rebuilt from the catalogue rows, so it follows the catalogue as the build
// provides it.
TEST(SpineEndToEnd, AuditVariantsListLongNamesAndBracketedParts) {
  ProgramSandbox box;
  box.WriteBin("VornInfo.cfg", "[N64]\n*0123456789:Numbers\n(E):Europe\n");
  const std::regex paren("\\([^)]*\\)"), square("\\[[^\\]]*\\]");
  std::string longNames, parens, squares, unmatched;
  for (const std::string& row : CatalogueRows()) {
    std::string shown = DisplayNameOf(row);
    // Display names longer than 61 characters are listed with a two-digit, zero-padded length, for
    // example "Long: [62] ...".
    if (shown.size() > 61) {
      char line[160];
      std::snprintf(line, sizeof line, "Long: [%02zu] %s\n", shown.size(), shown.c_str());
      longNames += line;
    }
    std::string name = row.substr(18);
    // Parenthesised and bracketed parts are taken from the raw name with its tags still in it, not
    // from the display name.
    for (std::sregex_iterator it(name.begin(), name.end(), paren), end; it != end; ++it) {
      parens += it->str() + "\n";
    }
    for (std::sregex_iterator it(name.begin(), name.end(), square), end; it != end; ++it) {
      squares += it->str() + "\n";
    }
    // A row counts as matched if its display name starts with a digit (the "*0123456789" rule) or
    // contains "(E)"; every other row's raw name is listed as unmatched.
    bool digit = shown[0] >= '0' && shown[0] <= '9';
    if (!digit && shown.find("(E)") == std::string::npos) unmatched += name + "\n";
  }
  // Ensures that at least one name is over 61 characters, so the audit2 comparisons below test
  // something.
  ASSERT_FALSE(longNames.empty());
  const std::string head = "Unable to open VornN64.db\n" + StatsLine();
  const std::string tail = "Unmatched listings in VornInfo.cfg\n" + unmatched + " \n";

  EXPECT_EQ(box.Run({"audit"}).out, head + tail);
  EXPECT_EQ(box.Run({"audit2"}).out, head + longNames + tail);
  EXPECT_EQ(box.Run({"audit3"}).out, head + parens + tail);
  EXPECT_EQ(box.Run({"audit4"}).out, head + squares + tail);
  // With both variants given, the bracketed parts come before the long names.
  EXPECT_EQ(box.Run({"audit2", "audit4"}).out, head + squares + longNames + tail);

  // A "*" catch-all rule matches every remaining row, so the unmatched list is replaced by "[None
  // found]".
  box.WriteBin("VornInfo.cfg", "[N64]\n(E):Europe\n*:Others\n");
  EXPECT_EQ(box.Run({"audit"}).out, head + "Unmatched listings in VornInfo.cfg\n[None found]\n \n");
}

TEST(SpineEndToEnd, ExportWritesTwoLinesPerRow) {
  ProgramSandbox box;
  std::vector<std::string> rows = CatalogueRows();
  // The version text is written out here, where the other tests take it from the build: this
  // test checks what the build makes of it.
  const std::string header =
      "# This MESS CRC file was generated from Brannock's Vorn databases (0.999.9a BETA)\n"
      "# Please keep this notice intact if editing this file\n"
      "# crc= Game Name | Year | Manufacturer | Emulation Status\n"
      "\n"
      "[n64]\n";
  // Each catalogue row produces two lines, one for each of its CRCs, with the same name and
  // status.
  const std::string snowboarding =
      "75a21679= 1080 Snowboarding (E) [!] |  | | \n"
      "b0256101= 1080 Snowboarding (E) [!] |  | | \n"
      "9204cc62= 1080 Snowboarding (E) |  | | Known Bad Dump\n"
      "6ba0cd54= 1080 Snowboarding (E) |  | | Known Bad Dump\n"
      "933a9d1b= 1080 Snowboarding (E)[f2] (NTSC) |  | | Known Bad Dump\n"
      "41122c96= 1080 Snowboarding (E)[f2] (NTSC) |  | | Known Bad Dump\n";

  RunResult r = box.Run({"mamecrcss"});  // nine letters, M first and S last
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
  // The nine-letter form prints "here" before the start-up messages; the eleven-letter form does
  // not.
  std::string prefix = "here\n" + StartupMessages(box) + header;
  ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_NE(r.out.find(snowboarding), std::string::npos);
  std::vector<std::string> body = Lines(r.out.substr(prefix.size()));
  ASSERT_EQ(body.size(), 2 * rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(body[2 * i].substr(0, 10), rows[i].substr(0, 8) + "= ") << rows[i];
    EXPECT_EQ(body[2 * i + 1].substr(0, 10), rows[i].substr(9, 8) + "= ") << rows[i];
  }

  // Eleven letters with C fifth: full names, no "here" line.
  r = box.Run({"mamecrcfile"});
  // The full-name form keeps tags such as "[b1]" that the short form leaves out.
  prefix = StartupMessages(box) + header;
  ASSERT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_NE(r.out.find("9204cc62= 1080 Snowboarding (E) [b1] |  | | Known Bad Dump\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("933a9d1b= 1080 Snowboarding (E) [b1][f2] (NTSC) |  | | Known Bad Dump\n"),
            std::string::npos);
  EXPECT_EQ(Lines(r.out.substr(prefix.size())).size(), 2 * rows.size());
}

// With no config file, the default extension list is scanned and the zlib notice is printed once,
// before scanning starts.
TEST(SpineEndToEnd, WithoutZlibArchivesAreIgnoredAfterOneNotice) {
  ProgramSandbox box(/*withZlib=*/false);
  box.WriteColl("a.zip", "PK\x03\x04 not really");
  box.WriteColl("b.v64.gz", "\x1f\x8b not really");
  RunResult r = box.Run({"list"});
  EXPECT_EQ(r.status, 0);
  std::string expected = StartupMessages(box) + StatsLine() +
                         "zlib.dll not found, .zip and .gz are ignored\n" +
                         "Scanning .\\*.v64.z64.n64.rom.jap.usa.pal.bin.u64\n";
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  // The archive is left as it was.
  EXPECT_EQ(box.root().Read("coll/a.zip"), "PK\x03\x04 not really");

  ProgramSandbox withZlib;
  r = withZlib.Run({"scan"});
  // With zlib present, the notice never appears.
  EXPECT_EQ(r.out.find("zlib.dll not found"), std::string::npos);
}

TEST(SpineEndToEnd, DamagedFilesBesideTheProgramNeverStopTheRun) {
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(64);
  std::string noise(4096, '\0');
  for (char& c : noise)
    c = static_cast<char>(random());
  const std::string header("VORN\0\0\0\3", 8);
  for (const std::string& database :
       {std::string(), std::string("VOR"), header.substr(0, 6), header + "\x75\xa2\x16", noise}) {
    ProgramSandbox box;
    box.WriteBin("VornInfo.cfg", noise);
    box.WriteBin("VornN64.db", database);
    box.WriteColl("N64Have.txt", noise);
    for (const char* mode : {"list", "audit", "scan"}) {
      RunResult r = box.Run({mode, "quiet"});
      EXPECT_EQ(r.status, 0) << mode;
      // The statistics line shows that each mode got past start-up despite the damaged files.
      EXPECT_NE(r.out.find(StatsLine()), std::string::npos) << mode;
    }
  }
}

// A grouping file written on Windows, with a line whose CR LF falls across the end of the
// 199-character read: the pair is that line's end, as Windows' text mode reads it, and the
// rule after it is read as usual.
TEST(SpineEndToEnd, ALineEndSplitByTheLineBufferIsStillALineEnd) {
  ProgramSandbox box;
  // 198 characters plus the CR fill the 199-character read, so the LF starts the next read.
  const std::string unreadable(198, 'x');
  box.WriteBin("VornInfo.cfg", "[N64]\r\n" + unreadable + "\r\n*:Everything\r\n");
  RunResult r = box.Run({"audit"});
  EXPECT_EQ(r.out.find("Cannot open"), std::string::npos);
  // The rejected line is quoted with its LF and without the CR.
  EXPECT_NE(r.out.find("Cannot interpret \"" + unreadable + "\n\"\n"), std::string::npos);
  // No CR appears anywhere in the output.
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace vorn::testing
