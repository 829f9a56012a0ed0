// Keywords of the command line. Arguments are not compared as words: each rule tests a few
// characters at fixed positions, case-insensitively.
#pragma once

#include <cstdio>

#include "core/run_options.h"

namespace vorn {

// Runs every argument after argv[0] through the keyword rules, then the conflict rules.
// Returns false when an argument fits no counting rule: its warning has been printed to out
// and the later arguments were not examined; the options set so far stay set.
bool ParseCommandLine(int argc, const char* const* argv, RunOptions* options, std::FILE* out);

// The number of main modes chosen; a run needs exactly one. A conflict counts as two.
int CountMainModes(const RunOptions& options);

}  // namespace vorn
