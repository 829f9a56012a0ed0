// The rename step. Every move goes through the platform, which never replaces a file; a clash
// either parks the file under a "{Vorn}" name for the second walk (in place) or sends it to the
// duplicates folder, under a numbered name when needed. A file whose move fails for another
// reason stays where it is.
#include "rename/rename.h"

#include <vector>

#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/catalogue.h"
#include "platform/system.h"
#include "rename/change_log.h"
#include "rename/group_table.h"
#include "rename/target_name.h"

namespace vorn {
namespace {

// The copy-out mode copies every recognised image into this one folder. Windows has it on a
// drive of its own; here it is a folder of that name below the start folder, one for the whole
// run, so images found in subfolders land there too. Messages show it as Windows does.
constexpr char kCopyOutFolder[] = "h:\\temp\\";
constexpr int kCopyOutAttempts = 10;

bool IsClash(PlatformError e) {
  return e == PlatformError::kAlreadyExists || e == PlatformError::kAccessDenied;
}

// Whether path names an existing folder (a trailing backslash is ignored).
bool IsFolder(FileSystem& fileSystem, std::string path) {
  while (path.size() > 1 && path.back() == '\\') {
    path.pop_back();
  }
  std::vector<DirEntry> entries;
  return fileSystem.Enumerate(path, &entries) && entries.size() == 1 && entries[0].isDirectory;
}

// Creates a folder; an existing one is fine. Reports any other failure on standard error. A
// file under the folder's name also fails with already-exists, but cannot take files, so it
// counts as a failure.
bool PrepareFolder(RunContext& ctx, const std::string& path) {
  if (ctx.platform.MakeDir(path)) return true;
  if (ctx.platform.LastError() == PlatformError::kAlreadyExists && IsFolder(ctx.platform, path)) {
    return true;
  }
  std::fprintf(ctx.err, "Error creating dir: '%s'\n", ShownName(ctx, ctx.err, path).c_str());
  return false;
}

void CopyOut(RunContext& ctx, const std::string& foundName) {
  const std::string start = CopyOutBase(ctx.startDirectory);
  // The walk goes into the copy-out folder as into any other where it lies below the start
  // folder; what it finds there has been copied out already, and is not copied into the same
  // folder once more.
  const std::string folder = start + kCopyOutFolder;
  std::string here;
  if (ctx.platform.GetCurrentDir(&here) && (here + '\\').compare(0, folder.size(), folder) == 0) {
    return;
  }
  std::string base = kCopyOutFolder;
  for (int attempt = 0; attempt < kCopyOutAttempts; ++attempt) {
    std::string target = base + foundName;
    if (!ctx.options.quietMode) {
      std::fprintf(ctx.out, "Moving %s to %s\n", ShownName(ctx, ctx.out, foundName).c_str(),
                   ShownName(ctx, ctx.out, target).c_str());
    }
    if (ctx.platform.Copy(foundName, start + target)) return;
    base += '_';
  }
}

// The duplicates folder: the display name with the found file's own extension, then numbered
// names while the clash goes on. Returns false when the folder could not be created.
bool MoveToDuplicates(RunContext& ctx, int row, const std::string& foundName,
                      const std::string& target) {
  if (!ctx.options.quietMode) {
    std::fprintf(ctx.out, "File %s already exists (Original: %s)\n",
                 ShownName(ctx, ctx.out, target).c_str(),
                 ShownName(ctx, ctx.out, foundName).c_str());
  }
  const std::string folder = DupesFolderName();
  if (!PrepareFolder(ctx, folder)) return false;
  std::string name;
  if (ctx.options.moveMode) {
    name = foundName;
  } else {
    name = ctx.catalogue->DisplayName(row);
    std::string extension = ExtensionOf(foundName);
    if (extension != ".") name += extension;
  }
  std::string tried = folder + "\\" + name;
  if (ctx.platform.Move(foundName, tried)) return true;
  while (IsClash(ctx.platform.LastError())) {
    std::optional<std::string> next = NextTemporaryName(ctx, tried);
    if (!next) break;
    tried = *next;
    if (ctx.platform.Move(foundName, tried)) break;
  }
  return true;
}

// Moves the found file to its target; on a clash parks it (in place) or sets it aside in the
// duplicates folder. Returns false when the file must not be counted.
bool MoveIdentifiedFile(RunContext& ctx, int row, const std::string& foundName) {
  const RunOptions& o = ctx.options;
  std::string target = o.inplaceMode ? ".\\" : RenameFolderName() + "\\";
  if (o.moveMode) {
    target += foundName;
  } else {
    int group = -1;
    if (o.groupDirs && ctx.groups.loaded) group = MatchGroup(ctx.groups, *ctx.catalogue, row);
    if (group >= 0) target += ctx.groups.rules[group].directory;
    target += ComposeTargetName(ctx, row, foundName, group);
  }
  if (target.size() > kMaxTargetPath) {
    // Refused before the system is asked; the file stays and still counts as present.
    std::fprintf(ctx.err, "Cannot rename %s: the new path would be longer than %zu characters\n",
                 ShownName(ctx, ctx.err, foundName).c_str(), kMaxTargetPath);
    return true;
  }

  if (ctx.platform.Move(foundName, target)) return true;
  PlatformError error = ctx.platform.LastError();
  if (error == PlatformError::kAlreadyExists && o.inplaceMode && !ctx.secondPassActive) {
    // Park the file under the marker; the second walk tries its name again once this folder
    // has been handled, when the file holding the name may have moved on.
    std::string parked = std::string(".\\") + kParkMarker + target.substr(target.find('\\') + 1);
    ctx.secondPassRequested = true;
    if (ctx.platform.Move(foundName, parked)) return true;
    error = ctx.platform.LastError();
    if (!IsClash(error)) return true;
  } else if (!IsClash(error)) {
    return true;  // any other failure: the file stays where it is
  }
  return MoveToDuplicates(ctx, row, foundName, target);
}

}  // namespace

std::string RenameFolderName() { return std::string(kSystemTag) + "Ren"; }
std::string DupesFolderName() { return std::string(kSystemTag) + "Dupes"; }

void RenameIdentifiedFile(RunContext& ctx, int row, const std::string& foundName) {
  const RunOptions& o = ctx.options;
  if (o.copyOutMode) {
    CopyOut(ctx, foundName);
    return;
  }
  if (row < 0) return;

  if (!ctx.foldersPrepared) {
    ctx.foldersPrepared = true;
    if (!o.listMode) {
      if (!o.inplaceMode && !PrepareFolder(ctx, RenameFolderName())) return;
      if (o.groupDirs && ctx.groups.loaded && !o.moveMode) CreateGroupFolders(ctx);
    }
  }
  LogChange(ctx, foundName, ctx.catalogue->DisplayName(row));
  if (!o.listMode && !MoveIdentifiedFile(ctx, row, foundName)) return;

  // Parked files were counted when they were parked.
  if (!ctx.secondPassActive) {
    CountCopy(&ctx.tally[row].haveCount);
    CountCopy(&ctx.tally[row].sessionCount);
  }
}

bool CreateGroupFolders(RunContext& ctx) {
  const std::string root = RenameFolderName();
  if (!PrepareFolder(ctx, root)) return false;
  int printed = 0;
  const auto& rules = ctx.groups.rules;
  for (size_t i = 0; i < rules.size(); ++i) {
    const std::string& dir = rules[i].directory;
    if (dir.empty()) continue;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j)
      seen = rules[j].directory == dir;
    if (seen) continue;
    if (!ctx.options.quietMode) {
      ++printed;
      std::fprintf(ctx.out, "Creating %-25s  %s", ShownName(ctx, ctx.out, dir).c_str(),
                   printed % 2 == 0 ? "\n" : "");
    }
    // Every folder on the way down, the last one included (the text ends with a backslash).
    for (size_t slash = dir.find('\\'); slash != std::string::npos;
         slash = dir.find('\\', slash + 1)) {
      if (!PrepareFolder(ctx, root + "\\" + dir.substr(0, slash))) return false;
    }
  }
  if (printed % 2 == 1) std::fputc('\n', ctx.out);
  return true;
}

std::optional<std::string> NextTemporaryName(RunContext& ctx, const std::string& name) {
  if (name.size() < 2) return std::nullopt;
  std::string next = name;
  const char last = next[next.size() - 1];
  const char before = next[next.size() - 2];
  if (last == '9' && before == '9') {
    std::fprintf(ctx.out, "Out of temp filenames!\n");
    return std::nullopt;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  char tens = isDigit(before) ? before : '0';
  char units = '0';
  if (isDigit(last)) {
    units = last == '9' ? '0' : static_cast<char>(last + 1);
    if (last == '9') tens = static_cast<char>(tens + 1);
  }
  next[next.size() - 1] = units;
  if (tens != '0') next[next.size() - 2] = tens;
  return next;
}

}  // namespace vorn
