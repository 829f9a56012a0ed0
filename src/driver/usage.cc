// The usage screen. Only the banner may go to standard output; the rest goes to standard error.
#include "driver/usage.h"

#include <string>

#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "driver/run.h"

namespace vorn {
namespace {

// One help line per documented keyword, in the order shown.
struct KeywordHelp {
  const char* keyword;
  const char* description;
};

constexpr KeywordHelp kKeywordHelp[] = {
    {"rename", "Rename files"},
    {"move", "Move files"},
    {"scan", "Generate listing of all N64 ROMs [w/dirs] [deep]"},
    {"scannew", "Generate listing of unknown N64 ROMs [w/dirs] [deep]"},
    {"list", "Lists files you have/need without renaming [w/dirs]"},
    {"audit", "Prints names not matching any line in Vorninfo.cfg"},
    {"inplace", "Renames files in same dir, not making 'Ren' dir"},
    {"changes", "Log rename/move operations (- reverses)"},
    {"changesnew", "Log rename/move operations that change a filename"},
    {"dirs", "Move to dirs using Vorninfo.cfg info"},
    {"quiet", "Suppress most non-error messages"},
    {"sepX", "Replaces space in filenames with char X ('nosep' removes spaces)"},
    {"deep", "Adds more detail to scanfiles (where applicable)"},
    {"force63", "Force all filenames into Joliet CD format"},
};

// Waits for Enter: reads one line, at most 15 characters of it, and ignores it. End of input
// ends the wait at once.
void WaitForEnter(RunContext& ctx) {
  std::fprintf(ctx.err, "Hit ENTER to continue ");
  std::fflush(ctx.out);
  std::fflush(ctx.err);
  if (ctx.in != nullptr) {
    char line[16];
    [[maybe_unused]] char* ignored = std::fgets(line, sizeof line, ctx.in);
  }
  std::fprintf(ctx.err, "\n");
}

}  // namespace

void ShowUsage(RunContext& ctx) {
  PrintBanner(ctx);

  // The program name in a field of eight.
  std::string paddedName = (std::string(kProgramName) + "        ").substr(0, 8);
  std::fprintf(ctx.err,
               "Usage: %s\t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]%s\n"
               "\t\t[changes[-]][changesnew[-]][quiet][dirs|inplace][deep][sepX]",
               paddedName.c_str(), "");
  std::fprintf(ctx.err, "\n\n");
  for (const KeywordHelp& help : kKeywordHelp) {
    std::fprintf(ctx.err, "%-11s= %s\n", help.keyword, help.description);
  }

  WaitForEnter(ctx);

  std::fprintf(ctx.err, "Several output files are created depending on selected options:\n");
  std::fprintf(ctx.err, "\n");
  const struct {
    std::string name;
    const char* description;
  } files[] = {
      {DatabaseFileName(), "database of scanned ROMs"},
      {OutputBaseName("Miss"), "ROMs missing (if in rename/move/list mode)"},
      {OutputBaseName("Have"), "ROMS present (if in rename/move/list mode)"},
      {OutputBaseName("Scan"), "log of 'scan' and 'scannew'"},
      {OutputBaseName("Log"), "log of 'changes' and 'changesnew'"},
      {kZipErrorLogName, "log of ZIP errors"},
      {kRarErrorLogName, "log of RAR errors"},
  };
  for (const auto& file : files) {
    std::fprintf(ctx.err, "%-13s= %s\n", file.name.c_str(), file.description);
  }
  std::fprintf(ctx.err, "\n");
}

}  // namespace vorn
