// End to end: names that hold bytes a terminal acts on (escape sequences, a carriage return) are
// shown with '?' for each such byte on a terminal, and reach files, pipes, reports and logs as
// they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>

#include "e2e/e2e_support.h"
#include "support/rar_builder.h"
#include "support/synth_image.h"
#include "support/zip_builder.h"

namespace vorn::testing {
namespace {

// The control sequences the names below hold, and what a terminal is to show for them.
struct Sequence {
  const char* raw;
  const char* shown;
};
const Sequence kSequences[] = {
    {"\x1b[2J", "?[2J"},                 // clears the screen
    {"\x1b]0;owned\x07", "?]0;owned?"},  // sets the window's title
    {"\x1b[1A", "?[1A"},                 // moves up a line
    {"\r", "?"},                         // goes back to the line's start
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Members of a ZIP and a RAR archive so named; where file names may hold such bytes, files too:
// two copies of one row (a clash when renaming), a file of no image size, a folder and a link
// to nothing (reported on standard error).
void WriteCollection(const ProgramSandbox& box) {
  const int snow = CatalogueRowNamed("1080 Snowboarding (E) [!]");
  const int winks = CatalogueRowNamed("40 Winks (U) (Piko Interactive) [!]");
  box.WriteColl("pack.zip", BuildZip({ZipMember("\x1b]0;owned\x07.z64", SmallImage(snow, 1))}));
  box.WriteColl("song.rar", BuildStoredRar({{"up\x1b[1A.z64", SmallImage(winks, 2)}}));
  if (WindowsProgram()) return;  // a Windows file name holds no control character
  box.WriteColl("\x1b[2Jgame.z64", SmallImage(snow, 3));
  box.WriteColl("back\rgame.z64", SmallImage(snow, 4));
  box.WriteColl("\x1b[1Ashort.z64", std::string(1000, 'x'));
  box.WriteColl("\x1b[2Jfolder/inner.z64", SmallImage(winks, 5));
  ASSERT_EQ(symlink("nowhere", box.root().Native("coll/gone\r.z64").c_str()), 0);
}

TEST(NamesEndToEnd, NamesReachPipesFilesReportsAndLogsAsTheyAre) {
  ProgramSandbox box;
  WriteCollection(box);

  // A scan run, standard output to a pipe and standard error to a file.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t pid = box.Start({"scand"}, "", Streams(pipeEnds[1], -1));
  close(pipeEnds[1]);
  const std::string out = FromTextMode(ReadAll(pipeEnds[0]));
  close(pipeEnds[0]);
  const RunResult scan = box.Wait(pid);
  EXPECT_EQ(scan.status, 0);
  const std::string listing = box.ReadText("coll/N64Scan.txt");
  for (const char* member : {" \x1b]0;owned\x07 (L-", " rar-song.rar -up\x1b[1A (L-"}) {
    const size_t at = listing.find(member);
    ASSERT_NE(at, std::string::npos) << member;
    // The line on screen is the line of the listing, byte for byte.
    const size_t start = listing.rfind('\n', at) + 1;
    const std::string line = listing.substr(start, listing.find('\n', at) + 1 - start);
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }
  if (WindowsProgram()) return;
  EXPECT_NE(listing.find(" \x1b[2Jgame (L-00065536)\",\n"), std::string::npos);
  EXPECT_NE(out.find("Scanning .\\\x1b[2Jfolder\\*"), std::string::npos);
  EXPECT_NE(out.find("Unrecognized image size in \x1b[1Ashort.z64\n"), std::string::npos);
  EXPECT_NE(scan.err.find("Cannot open gone\r.z64\n"), std::string::npos);

  // A renaming run with its change log, everything to files.
  const RunResult rename = box.Run({"rename", "changes"});
  EXPECT_EQ(rename.status, 0);
  EXPECT_TRUE(rename.out.find("(Original: \x1b[2Jgame.z64)\n") != std::string::npos ||
              rename.out.find("(Original: back\rgame.z64)\n") != std::string::npos)
      << rename.out;
  const std::string log = box.ReadText("coll/N64Log.txt");
  EXPECT_NE(log.find("O: \"\x1b[2Jgame\""), std::string::npos) << log;
  EXPECT_NE(log.find("O: \"back\rgame\""), std::string::npos) << log;
}

TEST(NamesEndToEnd, OnATerminalEachControlByteOfANameShowsAsAQuestionMark) {
  if (WindowsProgram())
    GTEST_SKIP() << "Wine's console redraws whatever reaches a terminal, so its bytes are "
                    "not the program's";
  for (const std::vector<std::string>& keywords :
       std::vector<std::vector<std::string>>{{"scand"}, {"rename", "changes", "preview"}}) {
    SCOPED_TRACE(keywords[0]);
    ProgramSandbox box, terminal;
    WriteCollection(box);
    WriteCollection(terminal);

    // Standard output and error to one file: the names as they are.
    box.root().Write("io/merged", "");
    const int file = open(box.root().Native("io/merged").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(box.Run(keywords, "", Streams(file, file)).status, 0);
    close(file);
    const std::string plain = box.root().Read("io/merged");
    EXPECT_NE(plain.find('\x1b'), std::string::npos) << "names with an escape are printed";
    EXPECT_NE(plain.find('\r'), std::string::npos) << "names with a carriage return are printed";
    std::string expected = plain;
    for (const Sequence& s : kSequences)
      expected = ReplaceAll(expected, s.raw, s.shown);
    expected = ReplaceAll(expected, box.ProgramDir(), terminal.ProgramDir());

    // Both to a terminal: the same bytes, but for the names' control bytes.
    const RunResult seen = RunOnTerminal(terminal, keywords);
    EXPECT_EQ(seen.status, 0);
    EXPECT_EQ(std::regex_replace(seen.out, ProgressSequence(), ""), expected);
    // What the run writes to files is as it was.
    if (box.root().Exists("coll/N64Scan.txt")) {
      EXPECT_EQ(terminal.root().Read("coll/N64Scan.txt"), box.root().Read("coll/N64Scan.txt"));
    }
  }
}

}  // namespace
}  // namespace vorn::testing
