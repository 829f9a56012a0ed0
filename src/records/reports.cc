// The Have, Miss, groupinfo and duplicate lists, and the rewriting of the database.
#include "records/reports.h"

#include <cstring>
#include <map>
#include <optional>

#include "core/output_files.h"
#include "core/program.h"
#include "core/run_context.h"
#include "ident/catalogue.h"
#include "ident/dat_logiqx.h"
#include "platform/system.h"
#include "records/database.h"
#include "rename/group_table.h"

namespace vorn {
namespace {

// A row counts as excluded only when some grouping rule takes it (MatchGroup gives a non-negative
// index) and that rule has reportMissing set to 0; a row no rule takes is always reported.
bool Excluded(const RunContext& ctx, int row) {
  int group = MatchGroup(ctx.groups, *ctx.catalogue, row);
  return group >= 0 && ctx.groups.rules[group].reportMissing == 0;
}

}  // namespace

void WriteRunReports(RunContext& ctx) {
  // The turn object lives until the function returns, so the merge and all three lists are written
  // inside the same turn at the database.
  DatabaseTurn turn(ctx);
  MergeDatabaseOnDisk(ctx);
  WriteMissReport(ctx);
  if (ctx.options.listMode && ctx.catalogue->FromLists()) WriteMissingDat(ctx);
  WriteHaveReport(ctx);
}

void WriteMissingDat(RunContext& ctx) {
  const Catalogue& catalogue = *ctx.catalogue;
  // A copy of each missing row's game and rom, and the list's text: small pieces, about a
  // kilobyte a row in all.
  HeapBurst burst(static_cast<size_t>(catalogue.RowCount()) * 1024);
  DatList missing;
  missing.name = catalogue.source().name;
  missing.description = "Missing from the collection: " + catalogue.source().name;
  missing.version = catalogue.source().version;
  // The rows the Miss list names, a game once with every rom of it that is missing.
  std::map<std::string, size_t> games;
  for (int row = 0; row < catalogue.RowCount(); ++row) {
    // The same filter as the Miss list, so the DAT holds exactly the rows that list names.
    if (ctx.tally[row].haveCount != 0 || Excluded(ctx, row)) continue;
    const RowFacts& facts = *catalogue.Facts(row);
    // The new index is the current size, which is where the push_back below puts the game.
    auto [game, added] = games.try_emplace(facts.sourceGame, missing.games.size());
    if (added) missing.games.push_back({facts.sourceGame, {}});
    missing.games[game->second].roms.push_back(facts.sourceRom);
  }
  std::FILE* file = OpenOutputFile(ctx, OutputBaseName("Miss") + ".dat", "w");
  // If the file cannot be opened, nothing is written and the caller goes on.
  if (file == nullptr) return;
  const std::string text = WriteLogiqxDat(missing);
  std::fwrite(text.data(), 1, text.size(), file);
  CloseOutputFile(ctx, file);
}

void WriteMissReport(RunContext& ctx) {
  const int rows = ctx.catalogue->RowCount();
  // First pass: counts only. With 10 rows, 2 held and 3 excluded, the summary reads "missing 5 of
  // 7 ... (3 excluded)", because excluded rows leave the total as well as the list.
  int listed = 0, excluded = 0;
  for (int row = 0; row < rows; ++row) {
    if (ctx.tally[row].haveCount != 0) continue;
    if (Excluded(ctx, row)) {
      ++excluded;
    } else {
      ++listed;
    }
  }
  std::FILE* miss = OpenOutputFile(ctx, OutputBaseName("Miss"), "w");
  std::FILE* groupinfo = OpenOutputFile(ctx, OutputBaseName("Miss") + "-groupinfo", "w");

  char suffix[40] = "";
  // The suffix stays empty unless some row is excluded.
  if (excluded != 0) std::snprintf(suffix, sizeof suffix, " (%d excluded)", excluded);
  char summary[200];
  std::snprintf(summary, sizeof summary, "You are missing %d of %d known %s (%s) %s%s\n\n", listed,
                rows - excluded, kSystemLongName, kVersionText, kRomsWord, suffix);
  // The summary goes to the console even when neither list could be opened.
  std::fputs(summary, ctx.out);

  if (miss != nullptr) {
    std::fprintf(miss, " %s", summary);
    // The groupinfo list is filled only when the Miss list opened; otherwise it is created but
    // left empty.
    if (groupinfo != nullptr) std::fprintf(groupinfo, " %s", summary);
    for (int row = 0; row < rows; ++row) {
      if (ctx.tally[row].haveCount != 0 || Excluded(ctx, row)) continue;
      std::fprintf(miss, "%s\n", ctx.catalogue->DisplayName(row).c_str());
      if (groupinfo != nullptr) {
        std::string_view name = ctx.catalogue->RowName(row);
        // RowName is a string_view, so its length bounds the print instead of a terminating NUL.
        // It keeps the label and number parts that DisplayName drops.
        std::fprintf(groupinfo, "%.*s\n", static_cast<int>(name.size()), name.data());
      }
    }
    CloseOutputFile(ctx, miss);
  }
  if (groupinfo != nullptr) CloseOutputFile(ctx, groupinfo);
}

void WriteHaveReport(RunContext& ctx) {
  const int rows = ctx.catalogue->RowCount();
  int have = 0;
  for (int row = 0; row < rows; ++row)
    have += ctx.tally[row].haveCount != 0;
  // With no held rows, nothing is printed, no Have list is written and the database is not
  // touched.
  if (have == 0) return;

  std::FILE* haveList = OpenOutputFile(ctx, OutputBaseName("Have"), "w");
  // Returning here, before the writer is built, leaves the database as it was and prints no
  // summary.
  if (haveList == nullptr) return;
  std::optional<DatabaseWriter> database;
  if (!ctx.options.noDatabase) database.emplace(ctx);

  char summary[200];
  // Unlike the Miss summary, the total here is every catalogue row, with nothing excluded.
  std::snprintf(summary, sizeof summary, "You have %d of %d known %s (%s) %s\n\n", have, rows,
                kSystemLongName, kVersionText, kRomsWord);
  std::fputs(summary, ctx.out);
  std::fprintf(haveList, " %s", summary);
  if (ctx.options.noDatabase) {
    std::fprintf(ctx.out, "NODB specified, %s was not updated\n", DatabaseFileName().c_str());
  }

  std::FILE* dupesG = nullptr;
  std::FILE* dupesL = nullptr;
  bool anyGlobal = false, anyLocal = false;
  int duplicateRows = 0;
  for (int row = 0; row < rows; ++row) {
    const TallyEntry& entry = ctx.tally[row];
    if (entry.haveCount == 0) continue;
    const std::string name = ctx.catalogue->DisplayName(row);
    std::fprintf(haveList, "%s\n", name.c_str());
    // Records go out in catalogue order, one per held row, whatever order the rows were found in.
    if (database) database->Write(entry.crcBigEndian);
    if (entry.haveCount > 1) {
      if (!anyGlobal) {
        anyGlobal = true;
        // Opened only on the first duplicate, in "w" mode, so each report with duplicates rewrites
        // the global list.
        dupesG = OpenOutputFile(ctx, OutputBaseName("DupesG"), "w");
      }
      // Counted even if the global list could not be opened, so the total printed below stays
      // right.
      ++duplicateRows;
      if (dupesG != nullptr) {
        std::fprintf(dupesG, "%s [%ld copies]\n", name.c_str(), static_cast<long>(entry.haveCount));
      }
    }
    if (entry.sessionCount > 1) {
      if (!anyLocal) {
        anyLocal = true;
        std::fprintf(ctx.out, "Multiple copies of the following were found (this session):\n");
        // Opened in "a" mode, so the session list keeps the lines of earlier runs.
        dupesL = OpenOutputFile(ctx, OutputBaseName("DupesL"), "a");
      }
      // Each session duplicate goes to the console and to the session list; a null list is
      // skipped.
      for (std::FILE* to : {ctx.out, dupesL}) {
        if (to != nullptr) {
          std::fprintf(to, "%s [%ld copies]\n", name.c_str(),
                       static_cast<long>(entry.sessionCount));
        }
      }
    }
  }
  CloseOutputFile(ctx, haveList);
  // Finished after the Have list is closed. The tests show that a database that cannot be written
  // only reports "Cannot write" and leaves the lists in place.
  if (database) database->Finish();
  if (dupesG != nullptr) CloseOutputFile(ctx, dupesG);
  if (dupesL != nullptr) CloseOutputFile(ctx, dupesL);
  if (duplicateRows != 0) {
    std::fprintf(ctx.out, "%d duplicates in total were found (previous + this session)\n",
                 duplicateRows);
  }
}

}  // namespace vorn
