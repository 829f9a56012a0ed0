// Entries of the change log.
#include "rename/change_log.h"

#include "core/output_files.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "rename/target_name.h"

namespace vorn {
namespace {

// The found name without its extension: cut at the last dot, unless that dot is the first
// character (".hidden" is all name).
std::string OldName(const std::string& foundName) {
  size_t dot = foundName.rfind('.');
  if (dot == std::string::npos || dot == 0) return foundName;
  return foundName.substr(0, dot);
}

void WriteEntry(const RunContext& ctx, std::FILE* file, bool oldFirst, const std::string& oldName,
                const std::string& newName) {
  if (oldFirst) {
    std::fprintf(file, "O: \"%s\"  N: \"%s\"\n", ShownName(ctx, file, oldName).c_str(),
                 ShownName(ctx, file, newName).c_str());
  } else {
    std::fprintf(file, "N: \"%s\"  O: \"%s\"\n", ShownName(ctx, file, newName).c_str(),
                 ShownName(ctx, file, oldName).c_str());
  }
}

}  // namespace

void LogChange(RunContext& ctx, const std::string& foundName, const std::string& displayName) {
  const RunOptions& options = ctx.options;
  if (!options.logChanges) return;

  const std::string newName = ApplySeparator(options, displayName);
  const std::string oldName = OldName(foundName);
  if (!options.logEveryChange && oldName == newName) return;

  // Opened at the first entry and kept for the run; a failed open is retried next time.
  if (ctx.changeLogFile == nullptr) {
    ctx.changeLogFile = OpenOutputFile(ctx, OutputBaseName("Log"), "a");
  }
  const bool oldFirst = options.logOldFirst != 0;
  if (!options.quietMode) WriteEntry(ctx, ctx.out, oldFirst, oldName, newName);
  if (ctx.changeLogFile != nullptr) WriteEntry(ctx, ctx.changeLogFile, oldFirst, oldName, newName);
}

}  // namespace vorn
