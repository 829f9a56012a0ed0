// The order of the whole run: parse, check the mode, start up, then one branch.
#include "driver/run.h"

#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "ident/catalogue.h"
#include "records/database.h"
#include "records/reports.h"
#include "rename/catalogue_tools.h"
#include "rename/group_table.h"
#include "walk/walk.h"

namespace vorn {
namespace {

// Binds zlib, walks the collection (twice when in-place clashes were parked), closes the logs
// and, in the rename family and list runs, writes the reports.
void CollectionPass(RunContext& ctx) {
  if (!BindZlib(ctx.platform, ctx.zlibLibraryName, &ctx.zlib)) {
    std::fprintf(ctx.out, "zlib.dll not found, .zip and .gz are ignored\n");
  }
  if (!ctx.imageBuffer.Allocate(kInitialImageCapacity)) {
    std::fprintf(ctx.out, "Oops. No memory! Trying to shutdown\n");
  }
  // A list run passes every recognised image through the rename step, which only counts it.
  if (ctx.options.listMode) ctx.options.renameMode = 1;

  if (ctx.imageBuffer.data() == nullptr) {
    std::fprintf(ctx.out, "Failed to get memory buffers\n");
  } else {
    std::fprintf(ctx.out, "Scanning .%s*%s\n", "\\", ctx.groups.romExtensionList.c_str());
    Walk(ctx, ".");
    if (ctx.secondPassRequested) {
      ctx.platform.SetCurrentDir(ctx.startDirectory);
      ctx.secondPassActive = true;
      Walk(ctx, ".");
    }
    CloseLogs(ctx);
  }
  ctx.imageBuffer.Release();

  if (ctx.options.renameMode) WriteRunReports(ctx);
}

}  // namespace

std::string ProgramDirectoryOf(const std::string& programPath) {
  std::string dir = programPath;
  for (size_t i = dir.size(); i-- > 1;) {
    if (dir[i] == '\\') {
      dir.resize(i);
      break;
    }
  }
  return dir + '\\';
}

void PrintBanner(RunContext& ctx) {
  std::fprintf(ctx.options.bannerToStdout ? ctx.out : ctx.err,
               "%s: Nintendo 64 ROM collection tool, version %s\n", kProgramName, kVersionText);
}

int RunProgram(RunContext& ctx, int argc, const char* const* argv) {
  bool accepted = ParseCommandLine(argc, argv, &ctx.options, ctx.out);
  int modes = accepted ? CountMainModes(ctx.options) : 0;
  if (modes == 0) {
    ctx.options.bannerToStdout = 1;
    ShowUsage(ctx);
    PrintCatalogueStats(ctx);
    return 0;
  }
  if (modes > 1) {
    ShowUsage(ctx);
    std::fprintf(ctx.err, "Cannot use more than one of 'scan', 'list' or 'rename'\n");
    std::fprintf(ctx.err, "and cannot mix 'sep' and 'nosep' or 'dirs' and 'inplace'\n");
    return 0;
  }

  PrintBanner(ctx);
  // Without a readable current directory the run works relative to wherever it is.
  if (!ctx.platform.GetCurrentDir(&ctx.startDirectory)) ctx.startDirectory = ".";
  // A program folder the system cannot tell is left unknown rather than guessed: nothing is
  // then read from it or written to it.
  const std::string programPath = ctx.platform.ProgramPath();
  if (programPath.empty()) {
    std::fprintf(ctx.err, "Cannot tell the folder of %s: %s and %s.db are not used\n", kProgramName,
                 kGroupConfigName, kProgramName);
  } else {
    ctx.programDirectory = ProgramDirectoryOf(programPath);
  }

  LoadGroupTable(ctx);
  LoadScannedRoms(ctx);
  PrintCatalogueStats(ctx);

  if (ctx.options.messMode != 0) {
    MessCrcExport(ctx);
  } else if (ctx.options.auditMode) {
    CatalogueAudit(ctx);
  } else {
    CollectionPass(ctx);
  }

  ctx.platform.SetCurrentDir(ctx.startDirectory);
  ReleaseZlib(ctx.platform, &ctx.zlib);
  std::fflush(ctx.out);
  std::fflush(ctx.err);
  return 0;
}

}  // namespace vorn
