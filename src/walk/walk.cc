// The walk of the collection tree. It moves the current directory into each folder it visits,
// so that everything behind the dispatcher works on bare file names.
#include "walk/walk.h"

#include <vector>

#include "core/names.h"
#include "core/program.h"
#include "core/run_context.h"
#include "core/shown_name.h"
#include "ident/identify.h"
#include "walk/dispatch.h"
#include "walk/progress_line.h"
#include "walk/read_ahead.h"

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
  std::fprintf(ctx.out, "Scanning %s\\*%s\n", ShownName(ctx, ctx.out, sub).c_str(),
               ctx.groups.romExtensionList.c_str());
  if (!ctx.platform.SetCurrentDir(sub)) return;
  // The folder is listed once, for the marker test and for the walk.
  std::vector<DirEntry> entries;
  const bool listed = ctx.platform.Enumerate(".\\*.*", &entries);
  if (listed && HasNoscanMarker(ctx, entries)) {
    if (!ctx.options.quietMode) {
      std::fprintf(ctx.out, "Skipping %s (noscan file found)\n",
                   ShownName(ctx, ctx.out, sub).c_str());
    }
  } else if (listed) {
    if (ctx.progress != nullptr) ctx.progress->EnterFolder(entry.name);
    WalkListed(ctx, ".", entries);
    if (ctx.progress != nullptr) ctx.progress->LeaveFolder();
  }
  ReturnFrom(ctx, haveRemembered, remembered);
}

// Whether the dispatcher will look at a file of this name, and so needs its size.
bool WantsFile(const RunContext& ctx, const std::string& name) {
  return EndsWithExtension(ctx.groups.romExtensionList, name) ||
         EndsWithExtension(".zip.rar.7z.gz", name);
}

// Offers the read-ahead threads the files among the folder's entries from `from` on that the
// dispatcher will read for their checksums only. A size the listing did not give is left to the
// thread that reads the file, which tests it as the dispatcher would.
void OfferCandidates(RunContext& ctx, const std::vector<DirEntry>& entries, size_t from) {
  if (ctx.readAhead == nullptr) return;
  std::vector<ReadAheadCandidate> candidates;
  for (size_t i = from; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    if (e.isDots || e.isDirectory) continue;
    if (ctx.secondPassActive && e.name.find(kParkMarker) == std::string::npos) continue;
    if (!ReadForChecksumsOnly(ctx, e.name, e.sizeKnown ? e.size : kMinImageSize)) continue;
    candidates.push_back({e.name, e.size, e.sizeKnown});
  }
  ctx.readAhead->BeginFolder(std::move(candidates));
}

// Stops the read-ahead on this folder, before the current directory changes.
void EndReadAhead(RunContext& ctx) {
  if (ctx.readAhead != nullptr) ctx.readAhead->EndFolder();
}

// The whole folder is listed before any file is handled, so files renamed in place during
// this visit are not met a second time under their new names.
void WalkListed(RunContext& ctx, const std::string& dir, const std::vector<DirEntry>& entries) {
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
    uint32_t size = entry.size;
    FileIdentity identity;
    bool identified = false;
    if (!entry.sizeKnown) {
      // Sizes are looked up only for the files the dispatcher takes; one that cannot be looked
      // up (gone, or no regular file) is handed on as empty and reported where it is opened.
      // The same stat tells the read-ahead which file the name leads to at this turn.
      if (!WantsFile(ctx, entry.name)) continue;
      identified = ctx.platform.IdentifyFile(entry.name, &identity);
      if (identified) {
        size = SaturatedSize(identity.size);
      } else if (!ctx.platform.FileSize(entry.name, &size)) {
        size = 0;
      }
    }
    if (ctx.progress != nullptr) ctx.progress->Tick();
    Dispatch(ctx, entry.name, size, identified ? &identity : nullptr);
    ++ctx.counters.filesSeen;
    ctx.counters.bytesRead += size;
  }
  EndReadAhead(ctx);
}

}  // namespace

void Walk(RunContext& ctx, const std::string& dir) {
  std::vector<DirEntry> entries;
  if (!ctx.platform.Enumerate(dir + "\\*.*", &entries)) return;
  WalkListed(ctx, dir, entries);
}

}  // namespace vorn
