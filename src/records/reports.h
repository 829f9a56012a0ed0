// The Have, Miss, groupinfo and duplicate lists written after a rename or list run; the Have
// pass also rewrites the database.
#pragma once

namespace vorn {

struct RunContext;

// The reports of a rename or list run and its database, in the run's turn at the database
// (DatabaseTurn): the rows another run has written since start-up are taken in first, so that
// the Miss and Have lists and the database agree and neither run's rows are lost.
void WriteRunReports(RunContext& ctx);

void WriteMissReport(RunContext& ctx);
// The games the Miss list names, as a Logiqx DAT list (N64Miss.dat) holding each with its roms
// as the source list had them: for a list run over rows from DAT lists.
void WriteMissingDat(RunContext& ctx);
void WriteHaveReport(RunContext& ctx);

}  // namespace vorn
