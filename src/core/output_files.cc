// Every report and log is opened here by its base name.
#include "core/output_files.h"

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "platform/system.h"

namespace vorn {

std::string DatabaseFileName() { return std::string(kProgramName) + ".db"; }

std::string OutputBaseName(const char* word) { return std::string(kSystemTag) + word; }

namespace {

bool OpensForWriting(const char* mode) {
  return mode[0] != 'r' || std::strchr(mode, '+') != nullptr;
}

std::FILE* Remembered(RunContext& ctx, std::FILE* file, const std::string& path, bool writing) {
  if (writing) ctx.outputPaths[file] = path;
  return file;
}

// A report's file name: the base name with ".txt" appended, unless it holds ".txt" already or is
// a DAT list (".dat"), which keeps its own.
std::string WithTextExtension(const std::string& baseName) {
  const bool dat = baseName.size() >= 4 && baseName.compare(baseName.size() - 4, 4, ".dat") == 0;
  return baseName.find(".txt") == std::string::npos && !dat ? baseName + ".txt" : baseName;
}

}  // namespace

std::string OutputFilePath(const RunContext& ctx, const std::string& baseName) {
  std::string path = ctx.startDirectory;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + WithTextExtension(baseName);
}

std::FILE* OpenOutputFile(RunContext& ctx, const std::string& baseName, const char* mode) {
  if (baseName.find(".db") != std::string::npos) {
    if (ctx.StateFolder().empty()) return nullptr;  // the program's folder is unknown
    return ctx.platform.OpenFile(ctx.StateFolder() + baseName, mode);
  }
  const std::string fileName = WithTextExtension(baseName);
  const bool writing = OpensForWriting(mode);
  auto open = [&](const std::string& path) {
    return writing ? OpenFileNoFollow(ctx.platform, path, mode) : ctx.platform.OpenFile(path, mode);
  };

  const std::string path = OutputFilePath(ctx, baseName);
  if (std::FILE* file = open(path)) return Remembered(ctx, file, path, writing);

  // The root of drive C, or on a system without drive letters the program's own folder.
  std::string folder = FallbackReportFolder(ctx.StateFolder());
  if (writing && !folder.empty()) EnsureStateFolder(ctx);
  std::string fallback = folder + fileName;
  if (std::FILE* file = folder.empty() ? nullptr : open(fallback)) {
    std::fprintf(ctx.err, "Using default log: %s\n", ShownName(ctx, ctx.err, fallback).c_str());
    return Remembered(ctx, file, fallback, writing);
  }
  if (writing) ReportNotWritten(ctx, path);
  return nullptr;
}

std::FILE* OpenFileNoFollow(FileSystem& fileSystem, const std::string& path, const char* mode) {
  return fileSystem.OpenFile(path, (std::string(mode) + "n").c_str());
}

bool CloseOutputFile(RunContext& ctx, std::FILE* file) {
  std::string path;
  if (auto opened = ctx.outputPaths.find(file); opened != ctx.outputPaths.end()) {
    path = std::move(opened->second);
    ctx.outputPaths.erase(opened);
  }
  // Buffered bytes meet a full disk only here, so the flush is checked as well as the close.
  bool written = std::fflush(file) == 0 && !std::ferror(file);
  written = std::fclose(file) == 0 && written;
  if (!written && !path.empty()) ReportNotWritten(ctx, path);
  return written;
}

void ReportNotWritten(RunContext& ctx, const std::string& path) {
  if (ctx.reportedNotWritten.insert(path).second) {
    std::fprintf(ctx.err, "Cannot write %s\n", ShownName(ctx, ctx.err, path).c_str());
  }
}

std::FILE* CreateTemporaryFile(FileSystem& fileSystem, const std::string& folder,
                               const std::string& name, std::string* path) {
  std::random_device random;
  // A few draws, in case a name is taken: 64 random bits make a second clash unheard of.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const unsigned long long draw = static_cast<unsigned long long>(random()) << 32 | random();
    char tag[24];
    std::snprintf(tag, sizeof tag, ".%016llx.tmp", draw);
    *path = folder + name + tag;
    if (std::FILE* file = fileSystem.OpenFile(*path, "wbx")) return file;
    if (fileSystem.LastError() != PlatformError::kAlreadyExists) return nullptr;
  }
  return nullptr;
}

std::FILE* ArchiveErrorLog(RunContext& ctx, const char* baseName) {
  if (ctx.archiveErrorLog == nullptr) ctx.archiveErrorLog = OpenOutputFile(ctx, baseName, "a");
  return ctx.archiveErrorLog;
}

void CloseLogs(RunContext& ctx) {
  for (std::FILE** log : {&ctx.changeLogFile, &ctx.scanListingFile, &ctx.archiveErrorLog}) {
    if (*log != nullptr) CloseOutputFile(ctx, *log);
    *log = nullptr;
  }
}

}  // namespace vorn
