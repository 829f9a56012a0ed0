#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/test_context.h"

namespace vorn {
namespace {

// Parses args (without the program name) and returns whether they were accepted; what was
// printed is collected in *printed.
bool Parse(const std::vector<std::string>& args, RunOptions* options, std::string* printed) {
  std::vector<const char*> argv = {"VornN64"};
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  testing::CapturedStream out;
  bool accepted = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, out.file());
  *printed = out.str();
  return accepted;
}

// The options in one line, to show what a failing case got.
std::string OptionsInOneLine(const RunOptions& o) {
  char text[400];
  std::snprintf(text, sizeof text,
                "list=%d,%d rename=%d move=%d inplace=%d dirs=%d deep=%d scan=%d,%d,%d quiet=%d "
                "audit=%d,%d,%d,%d nodb=%d sep=%d,'%c',%d force63=%d changes=%d,%d,%d copyout=%d "
                "mess=%d,%d banner=%d preview=%d datnames=%d verify=%d",
                o.listMode, o.listDirs, o.renameMode, o.moveMode, o.inplaceMode, o.groupDirs,
                o.deepScan, o.scanMode, o.scanNewOnly, o.scanDirs, o.quietMode, o.auditMode,
                o.audit2, o.audit3, o.audit4, o.noDatabase, o.separatorSet, o.separatorChar,
                o.noSeparator, o.forceJoliet, o.logChanges, o.logEveryChange, o.logOldFirst,
                o.copyOutMode, o.messMode, o.messKeepNames, o.bannerToStdout, o.previewMode,
                o.datNames, o.verify);
  return text;
}

struct OptionsCase {
  std::vector<std::string> args;
  bool accepted;
  RunOptions expected;
  int modes;
};

TEST(OptionsTest, KeywordsSetOptionsAndModes) {
  const OptionsCase cases[] = {
      {{}, true, {}, 0},
      // The rename word is R, anything, N: case and the rest of the word do not matter.
      {{"rename"}, true, {.renameMode = 1}, 1},
      {{"RENAME"}, true, {.renameMode = 1}, 1},
      {{"Rename"}, true, {.renameMode = 1}, 1},
      {{"ren"}, true, {.renameMode = 1}, 1},
      {{"rxn"}, true, {.renameMode = 1}, 1},
      {{"renames"}, false, {.renameMode = 1}, 1},  // seven letters spoil it; the flag stays
      {{"quiet", "rename"}, true, {.renameMode = 1, .quietMode = 1}, 1},
      {{"rename", "quiet"}, true, {.renameMode = 1, .quietMode = 1}, 1},
      {{"Q"}, true, {.quietMode = 1}, 0},
      // List: any L word of four letters; a fifth letter must be D.
      {{"list"}, true, {.listMode = 1}, 1},
      {{"lxxx"}, true, {.listMode = 1}, 1},
      {{"listd"}, true, {.listMode = 1, .listDirs = 1}, 1},
      {{"LISTDIRS"}, true, {.listMode = 1, .listDirs = 1}, 1},
      {{"listx"}, false, {.listMode = 1}, 1},
      {{"lists"}, false, {.listMode = 1}, 1},
      {{"lis"}, false, {}, 0},
      // Scan and its variants; sepN is both a scan word and a separator word.
      {{"scan"}, true, {.scanMode = 1}, 1},
      {{"scand"}, true, {.scanMode = 1, .scanDirs = 1}, 1},
      {{"scannew"}, true, {.scanMode = 1, .scanNewOnly = 1}, 1},
      {{"scannewd"}, true, {.scanMode = 1, .scanNewOnly = 1, .scanDirs = 1}, 1},
      {{"sep_"}, true, {.separatorSet = 1, .separatorChar = '_'}, 0},
      {{"sepN"}, true, {.scanMode = 1, .separatorSet = 1, .separatorChar = 'N'}, 1},
      {{"sepn"}, true, {.scanMode = 1, .separatorSet = 1, .separatorChar = 'n'}, 1},
      // Separator conflicts: only a separator other than a space clashes with nosep.
      {{"nosep"}, true, {.separatorSet = 1, .noSeparator = 1}, 0},
      {{"sep_", "nosep"},
       true,
       {.separatorSet = 1, .separatorChar = '_', .noSeparator = 1, .messMode = 2},
       2},
      {{"nosep", "sep_"},
       true,
       {.separatorSet = 1, .separatorChar = '_', .noSeparator = 1, .messMode = 2},
       2},
      {{"sep ", "nosep"}, true, {.separatorSet = 1, .noSeparator = 1}, 0},
      // Change log words.
      {{"changes"}, true, {.logChanges = 1}, 0},
      {{"changes-"}, true, {.logChanges = 1, .logOldFirst = 1}, 0},
      {{"changesnew"}, true, {.logChanges = 1, .logEveryChange = 0}, 0},
      {{"changesnew-"}, true, {.logChanges = 1, .logEveryChange = 0, .logOldFirst = 1}, 0},
      // Audit and its variants.
      {{"audit"}, true, {.auditMode = 1}, 1},
      {{"audit2"}, true, {.auditMode = 1, .audit2 = 1}, 1},
      {{"audit3"}, true, {.auditMode = 1, .audit3 = 1}, 1},
      {{"AUDIT4"}, true, {.auditMode = 1, .audit4 = 1}, 1},
      {{"audit5"}, true, {.auditMode = 1}, 1},
      {{"audi"}, false, {}, 0},
      // The remaining single-purpose words.
      {{"dirs"}, true, {.groupDirs = 1}, 0},
      {{"deep"}, true, {.deepScan = 1}, 0},
      {{"nodb"}, true, {.noDatabase = 1}, 0},
      {{"force63"}, true, {.forceJoliet = 1}, 0},
      {{"inplace"}, true, {.renameMode = 1, .inplaceMode = 1}, 1},
      {{"convert"}, false, {}, 0},
      {{""}, false, {}, 0},
      // Move shares the rename mode; the other pairs count twice or conflict.
      {{"move"}, true, {.renameMode = 1, .moveMode = 1}, 1},
      {{"rename", "move"}, true, {.renameMode = 1, .moveMode = 1}, 1},
      {{"list", "scan"}, true, {.listMode = 1, .scanMode = 1}, 2},
      {{"move", "inplace"},
       true,
       {.renameMode = 1, .moveMode = 1, .inplaceMode = 1, .messMode = 2},
       3},
      {{"dirs", "inplace"},
       true,
       {.renameMode = 1, .inplaceMode = 1, .groupDirs = 1, .messMode = 2},
       3},
      // The copy-out word clears what move set, so the order of words matters.
      {{"moveit"}, true, {.copyOutMode = 1}, 0},
      {{"moveit", "rename"}, true, {.renameMode = 1, .copyOutMode = 1}, 1},
      {{"rename", "moveit"}, true, {.copyOutMode = 1}, 0},
      {{"move", "MOVEIT"}, true, {.copyOutMode = 1}, 0},
      // Words that are on no help line.
      {{"version"}, true, {.bannerToStdout = 1}, 1},
      {{"vxxxxxnzz"}, true, {.bannerToStdout = 1}, 1},
      {{"messfiles"}, true, {.messMode = 1}, 1},
      {{"messcrcfull"}, true, {.messMode = 1, .messKeepNames = 1}, 1},
      {{"movefiles"}, true, {.renameMode = 1, .moveMode = 1, .messMode = 1}, 2},
      // A preview goes with the renaming modes only; alone it is no mode, with any other it
      // conflicts.
      {{"preview"}, true, {.previewMode = 1}, 0},
      {{"Preview", "inplace"}, true, {.renameMode = 1, .inplaceMode = 1, .previewMode = 1}, 1},
      {{"move", "pxxxxxw"}, true, {.renameMode = 1, .moveMode = 1, .previewMode = 1}, 1},
      {{"previews"}, false, {}, 0},
      // The words of DAT lists: no mode of their own.
      {{"list", "verify", "DATNAMES"}, true, {.listMode = 1, .datNames = 1, .verify = 1}, 1},
      {{"verify"}, true, {.verify = 1}, 0},
      {{"verifies"}, false, {}, 0},
      {{"datname"}, false, {}, 0},
      {{"list", "preview"}, true, {.listMode = 1, .messMode = 2, .previewMode = 1}, 3},
      {{"preview", "scan"}, true, {.scanMode = 1, .messMode = 2, .previewMode = 1}, 3},
      {{"preview", "audit"}, true, {.auditMode = 1, .messMode = 2, .previewMode = 1}, 3},
      {{"preview", "version"}, true, {.messMode = 2, .bannerToStdout = 1, .previewMode = 1}, 3},
      {{"preview", "messfiles"}, true, {.messMode = 2, .previewMode = 1}, 2},
      // A rejected word ends the parse: later words are not looked at, earlier ones stay set.
      {{"rename", "bogus", "quiet"}, false, {.renameMode = 1}, 1},
      {{"quiet", "listx", "scan"}, false, {.listMode = 1, .quietMode = 1}, 1},
      {{"sep_", "nosep", "x"},
       false,
       {.separatorSet = 1, .separatorChar = '_', .noSeparator = 1},
       0},  // rejected before the conflict rules
  };
  for (const OptionsCase& c : cases) {
    std::string label;
    for (const std::string& arg : c.args)
      label += "'" + arg + "' ";
    SCOPED_TRACE(label);
    RunOptions options;
    std::string printed;
    EXPECT_EQ(Parse(c.args, &options, &printed), c.accepted);
    EXPECT_TRUE(options == c.expected) << "got      " << OptionsInOneLine(options) << "\nexpected "
                                       << OptionsInOneLine(c.expected);
    EXPECT_EQ(CountMainModes(options), c.modes);
  }
}

TEST(OptionsTest, PrintedTextsAreExact) {
  struct {
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {{"rename", "quiet"}, ""},
      {{"bogus", "convert"}, "\nWARNING:\n\n'bogus' is not a valid command\n\n"},
      {{"convert"},
       "Cannot convert this system to other formats\n"
       "\nWARNING:\n\n'convert' is not a valid command\n\n"},
      {{"messfiles"}, "here\n"},
      // The argument is printed as typed, never taken as a format.
      {{"%s%n%x"}, "\nWARNING:\n\n'%s%n%x' is not a valid command\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunOptions options;
    std::string printed;
    Parse(c.args, &options, &printed);
    EXPECT_EQ(printed, c.printed);
  }
}

}  // namespace
}  // namespace vorn
