// The walk of the collection tree. It moves the current directory into each folder it visits,
// so that everything behind the dispatcher works on bare file names.
#include "walk/walk.h"

#include <algorithm>
#include <vector>

#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "walk/dispatch.h"

namespace vorn {
namespace {

// A marker file counts when it can be opened for reading. Its name is matched without regard to
// case, as Windows finds "_NOSCAN.VORN" for "_noscan.Vorn".
bool HasNoscanMarker(RunContext& ctx, const std::vector<DirEntry>& entries) {
  for (const std::string& marker :
       {std::string("_noscan.") + kFamilyWord, std::string("_noscan.") + kProgramName}) {
    for (const DirEntry& entry : entries) {
      if (entry.isDirectory || !EqualsIgnoringCase(entry.name, marker)) continue;
      if (std::FILE* f = ctx.platform.OpenFile(entry.name, "r")) {
        std::fclose(f);
        return true;
      }
    }
  }
  return false;
}

// Goes back to the folder the visit started from: by its remembered path, or, when that is
// unknown or cannot be made current, by "..". Links are never entered, so ".." is the folder
// the visit came from.
void ReturnFrom(RunContext& ctx, bool haveRemembered, const std::string& remembered) {
  if (haveRemembered && ctx.platform.SetCurrentDir(remembered)) return;
  ctx.platform.SetCurrentDir("..");
}

void WalkListed(RunContext& ctx, const std::string& dir, const std::vector<DirEntry>& entries);

void VisitFolder(RunContext& ctx, const std::string& dir, const DirEntry& entry) {
  std::string remembered;
  const bool haveRemembered = ctx.platform.GetCurrentDir(&remembered);
  std::string sub = dir + "\\" + entry.name;
  std::fprintf(ctx.out, "Scanning %s\\*%s\n", sub.c_str(), ctx.groups.romExtensionList.c_str());
  if (!ctx.platform.SetCurrentDir(sub)) return;
  // The folder is listed once, for the marker test and for the walk.
  std::vector<DirEntry> entries;
  const bool listed = ctx.platform.Enumerate(".\\*.*", &entries);
  if (listed && HasNoscanMarker(ctx, entries)) {
    if (!ctx.options.quietMode) {
      std::fprintf(ctx.out, "Skipping %s (noscan file found)\n", sub.c_str());
    }
  } else if (listed) {
    WalkListed(ctx, ".", entries);
  }
  ReturnFrom(ctx, haveRemembered, remembered);
}

// Whether the dispatcher will look at a file of this name, and so needs its size.
bool WantsFile(const RunContext& ctx, const std::string& name) {
  return EndsWithExtension(ctx.groups.romExtensionList, name) ||
         EndsWithExtension(".zip.rar.gz", name);
}

// The whole folder is listed before any file is handled, so files renamed in place during
// this visit are not met a second time under their new names.
void WalkListed(RunContext& ctx, const std::string& dir, const std::vector<DirEntry>& entries) {
  const RunOptions& o = ctx.options;
  for (const DirEntry& entry : entries) {
    if (entry.isDots) continue;
    if (entry.isDirectory) {
      if (!o.listDirs && !o.scanDirs && !o.copyOutMode) continue;
      if (entry.isHidden) continue;
      // A linked folder may lead back into the tree; links are never followed, so a walk ends.
      if (entry.isLink) continue;
      VisitFolder(ctx, dir, entry);
      continue;
    }
    if (ctx.secondPassActive && entry.name.find(kParkMarker) == std::string::npos) continue;
    uint32_t size = entry.size;
    if (!entry.sizeKnown) {
      // Sizes are looked up only for the files the dispatcher takes; one that cannot be looked
      // up (gone, or no regular file) is handed on as empty and reported where it is opened.
      if (!WantsFile(ctx, entry.name)) continue;
      if (!ctx.platform.FileSize(entry.name, &size)) size = 0;
    }
    Dispatch(ctx, entry.name, size);
  }
}

}  // namespace

void Walk(RunContext& ctx, const std::string& dir) {
  std::vector<DirEntry> entries;
  if (!ctx.platform.Enumerate(dir + "\\*.*", &entries)) return;
  WalkListed(ctx, dir, entries);
}

}  // namespace vorn
