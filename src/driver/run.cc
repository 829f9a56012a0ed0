// The order of the whole run: parse, check the mode, start up, then one branch.
#include "driver/run.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "driver/options.h"
#include "driver/usage.h"
#include "ident/catalogue.h"
#include "ident/identify.h"
#include "platform/preview_platform.h"
#include "records/dat_lists.h"
#include "records/database.h"
#include "records/reports.h"
#include "rename/catalogue_tools.h"
#include "rename/group_table.h"
#include "walk/progress_line.h"
#include "walk/read_ahead.h"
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
    ScopedProgressLine progress(ctx);
    std::unique_ptr<ReadAhead> readAhead;
    if (ctx.workerThreads > 0) {
      readAhead = std::make_unique<ReadAhead>(ctx.platform, ctx.workerThreads,
                                              ChecksumsBothOrders(ctx));
      ctx.readAhead = readAhead.get();
    }
    std::fprintf(ctx.out, "Scanning .%s*%s\n", "\\", ctx.groups.romExtensionList.c_str());
    Walk(ctx, ".");
    if (ctx.secondPassRequested) {
      ctx.platform.SetCurrentDir(ctx.startDirectory);
      ctx.secondPassActive = true;
      Walk(ctx, ".");
    }
    ctx.readAhead = nullptr;
    readAhead.reset();
    CloseLogs(ctx);
  }
  ctx.imageBuffer.Release();

  if (ctx.options.renameMode) WriteRunReports(ctx);
}

}  // namespace

int ReadAheadWorkers(const char* forced, int processors) {
  if (forced != nullptr && *forced != '\0') {
    char* end = nullptr;
    const long n = std::strtol(forced, &end, 10);
    if (*end == '\0' && n >= 0) return static_cast<int>(std::min<long>(n, kMaxReadAheadWorkers));
  }
  return std::clamp(processors - 1, 0, kMaxReadAheadWorkers);
}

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

namespace {

// Everything after the mode check: banner, start-up and one branch.
void RunChosenMode(RunContext& ctx) {
  PrintBanner(ctx);
  // Without a readable current directory the run works relative to wherever it is. The start
  // folder and the program's folder are held for the whole run, so that the paths recorded here
  // lead to them however deep the walk goes and wherever they are moved meanwhile.
  if (ctx.platform.GetCurrentDir(&ctx.startDirectory)) {
    ctx.platform.HoldFolder(ctx.startDirectory);
  } else {
    ctx.startDirectory = ".";
  }
  // A program folder the system cannot tell is left unknown rather than guessed: nothing is
  // then read from it or written to it.
  const std::string programPath = ctx.platform.ProgramPath();
  if (programPath.empty()) {
    std::fprintf(ctx.err, "Cannot tell the folder of %s: %s and %s.db are not used\n", kProgramName,
                 kGroupConfigName, kProgramName);
  } else {
    ctx.programDirectory = ProgramDirectoryOf(programPath);
    ctx.platform.HoldFolder(ctx.programDirectory);
    ctx.ownFolders = ChooseOwnFolders(ctx.platform, ctx.programDirectory);
  }

  LoadDatLists(ctx);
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
}

// The same run over a platform that keeps every change in memory: its own context, so that
// nothing below the driver knows. The change log's lines, which the run printed to no file,
// follow under their heading.
void RunPreview(RunContext& ctx) {
  PreviewPlatform preview(ctx.platform);
  RunContext previewCtx(preview, ctx.out, ctx.err, ctx.in);
  previewCtx.outIsTerminal = ctx.outIsTerminal;
  previewCtx.errIsTerminal = ctx.errIsTerminal;
  previewCtx.zlibLibraryName = ctx.zlibLibraryName;
  previewCtx.options = ctx.options;
  RunChosenMode(previewCtx);

  const std::string logged =
      preview.WrittenBytes(OutputFilePath(previewCtx, OutputBaseName("Log")));
  if (!logged.empty()) {
    std::fprintf(ctx.out, "Preview: %s.txt would receive these lines:\n",
                 OutputBaseName("Log").c_str());
    // Line by line: the log's own line ends stay, the names in its lines are shown as names.
    for (size_t start = 0; start < logged.size();) {
      const size_t end = std::min(logged.find('\n', start), logged.size());
      const std::string line = logged.substr(start, end - start);
      std::fputs(ShownName(ctx, ctx.out, line).c_str(), ctx.out);
      if (end < logged.size()) std::fputc('\n', ctx.out);
      start = end + 1;
    }
  }
  std::fflush(ctx.out);
}

}  // namespace

int RunProgram(RunContext& ctx, int argc, const char* const* argv) {
  ctx.outIsTerminal = ctx.platform.IsTerminal(ctx.out);
  ctx.errIsTerminal = ctx.platform.IsTerminal(ctx.err);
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
  if (ctx.options.previewMode) {
    RunPreview(ctx);
  } else {
    RunChosenMode(ctx);
  }
  return 0;
}

}  // namespace vorn
