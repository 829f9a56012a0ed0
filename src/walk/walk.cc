// The walk of the collection tree. It moves the current directory into each folder it visits,
// so that everything behind the dispatcher works on bare file names.
#include "walk/walk.h"

#include <algorithm>
#include <vector>

#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "walk/dispatch.h"
#include "walk/progress_line.h"
#include "walk/read_ahead.h"

namespace vorn {
namespace {

bool HasNoscanMarker(RunContext& ctx) {
  for (const std::string& marker :
       {std::string("_noscan.") + kFamilyWord, std::string("_noscan.") + kProgramName}) {
    if (std::FILE* f = ctx.platform.OpenFile(marker, "r")) {
      std::fclose(f);
      return true;
    }
  }
  return false;
}

// Goes back to the folder the visit started from: by its remembered path, or, when that is
// unknown or cannot be made current (a path too long for the system), by "..". Links are never
// entered, so ".." is the folder the visit came from.
void ReturnFrom(RunContext& ctx, bool haveRemembered, const std::string& remembered) {
  if (haveRemembered && ctx.platform.SetCurrentDir(remembered)) return;
  ctx.platform.SetCurrentDir("..");
}

void VisitFolder(RunContext& ctx, const std::string& dir, const DirEntry& entry) {
  std::string remembered;
  const bool haveRemembered = ctx.platform.GetCurrentDir(&remembered);
  std::string sub = dir + "\\" + entry.name;
  std::fprintf(ctx.out, "Scanning %s\\*%s\n", sub.c_str(), ctx.groups.romExtensionList.c_str());
  // A name with a backslash in it cannot be entered by path; treat it as unenterable.
  if (entry.unrepresentable || !ctx.platform.SetCurrentDir(sub)) return;
  if (HasNoscanMarker(ctx)) {
    if (!ctx.options.quietMode) {
      std::fprintf(ctx.out, "Skipping %s (noscan file found)\n", sub.c_str());
    }
  } else {
    if (ctx.progress != nullptr) ctx.progress->EnterFolder(entry.name);
    Walk(ctx, ".");
    if (ctx.progress != nullptr) ctx.progress->LeaveFolder();
  }
  ReturnFrom(ctx, haveRemembered, remembered);
}

// Whether the walk hands an entry to the dispatcher.
bool Dispatched(const RunContext& ctx, const DirEntry& entry) {
  if (entry.isDots || entry.isDirectory || entry.unrepresentable) return false;
  return !ctx.secondPassActive || entry.name.find(kParkMarker) != std::string::npos;
}

// Offers the read-ahead threads the plain candidates among the folder's entries from `from` on.
void OfferCandidates(RunContext& ctx, const std::vector<DirEntry>& entries, size_t from) {
  if (ctx.readAhead == nullptr) return;
  std::vector<ReadAheadCandidate> candidates;
  for (size_t i = from; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    if (Dispatched(ctx, e) && ReadForChecksumsOnly(ctx, e.name, e.size))
      candidates.push_back({e.name, e.size});
  }
  ctx.readAhead->BeginFolder(std::move(candidates));
}

// Stops the read-ahead on this folder, before the current directory changes.
void EndReadAhead(RunContext& ctx) {
  if (ctx.readAhead != nullptr) ctx.readAhead->EndFolder();
}

}  // namespace

void Walk(RunContext& ctx, const std::string& dir) {
  // The whole folder is listed before any file is handled, so files renamed in place during
  // this visit are not met a second time under their new names.
  std::vector<DirEntry> entries;
  if (!ctx.platform.Enumerate(dir + "\\*.*", &entries)) return;
  const RunOptions& o = ctx.options;
  OfferCandidates(ctx, entries, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& entry = entries[i];
    if (entry.isDots) continue;
    if (entry.isDirectory) {
      if (!o.listDirs && !o.scanDirs && !o.copyOutMode) continue;
      if (entry.isHidden) continue;
      // A linked folder may lead back into the tree; links are never followed, so a walk ends.
      if (entry.isLink) continue;
      EndReadAhead(ctx);
      VisitFolder(ctx, dir, entry);
      OfferCandidates(ctx, entries, i + 1);
      continue;
    }
    if (ctx.secondPassActive && entry.name.find(kParkMarker) == std::string::npos) continue;
    if (entry.unrepresentable) {
      // The system cannot be handed this name as a path: report it as unreadable, touch nothing.
      if (EndsWithExtension(ctx.groups.romExtensionList, entry.name) ||
          EndsWithExtension(".zip.rar.gz", entry.name)) {
        std::fprintf(ctx.err, "Cannot open %s\n", entry.name.c_str());
      }
      continue;
    }
    if (ctx.progress != nullptr) ctx.progress->Tick();
    Dispatch(ctx, entry.name, entry.size);
    ++ctx.counters.filesSeen;
    ctx.counters.bytesRead += entry.size;
  }
  EndReadAhead(ctx);
}

}  // namespace vorn
