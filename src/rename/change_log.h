// The change log: with "changes" or "changesnew", one line per identified file that pairs its
// old name with its catalogue name, on the screen and appended to N64Log.
#pragma once

#include <string>

namespace vorn {

struct RunContext;

// Logs the change from foundName (the file as found; logged without its extension) to
// displayName (the row's display name after the separator rule; no shortening, no
// extension). "changesnew" skips names that are already equal, case counted. The log file is
// opened in mode "a" at the first entry, also under "quiet", and kept in ctx.changeLogFile;
// when it cannot be opened the entry still reaches the screen and the next entry tries again.
// "quiet" silences the screen copy only.
void LogChange(RunContext& ctx, const std::string& foundName, const std::string& displayName);

}  // namespace vorn
