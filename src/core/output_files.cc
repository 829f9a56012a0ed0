// Every report and log is opened here by its base name.
#include "core/output_files.h"

#include "core/program.h"
#include "core/run_context.h"

namespace vorn {

std::string DatabaseFileName() { return std::string(kProgramName) + ".db"; }

std::string OutputBaseName(const char* word) { return std::string(kSystemTag) + word; }

std::FILE* OpenOutputFile(RunContext& ctx, const std::string& baseName, const char* mode) {
  if (baseName.find(".db") != std::string::npos) {
    return ctx.platform.OpenFile(ctx.programDirectory + baseName, mode);
  }
  std::string fileName = baseName;
  if (baseName.find(".txt") == std::string::npos) fileName += ".txt";

  std::string path = ctx.startDirectory;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += fileName;
  if (std::FILE* file = ctx.platform.OpenFile(path, mode)) return file;

  // No drive root to fall back on here: the program's own folder takes its place.
  std::string fallback = ctx.programDirectory + fileName;
  std::FILE* file = ctx.platform.OpenFile(fallback, mode);
  if (file != nullptr) std::fprintf(ctx.err, "Using default log: %s\n", fallback.c_str());
  return file;
}

std::FILE* ArchiveErrorLog(RunContext& ctx, const char* baseName) {
  if (ctx.archiveErrorLog == nullptr) ctx.archiveErrorLog = OpenOutputFile(ctx, baseName, "a");
  return ctx.archiveErrorLog;
}

void CloseLogs(RunContext& ctx) {
  for (std::FILE** log : {&ctx.changeLogFile, &ctx.scanListingFile, &ctx.archiveErrorLog}) {
    if (*log != nullptr) std::fclose(*log);
    *log = nullptr;
  }
}

}  // namespace vorn
