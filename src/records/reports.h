// The Have, Miss, groupinfo and duplicate lists written after a rename or list run; the Have
// pass also rewrites the database.
#pragma once

namespace vorn {

struct RunContext;

void WriteMissReport(RunContext& ctx);
void WriteHaveReport(RunContext& ctx);

}  // namespace vorn
