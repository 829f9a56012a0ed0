// The run: parse, check the mode, start up, and one branch (export, audit or collection pass).
#pragma once

#include <string>

namespace vorn {

struct RunContext;

// The whole program; always returns 0. With "preview", the run goes over a PreviewPlatform
// wrapping the context's platform, and changes nothing on disk.
int RunProgram(RunContext& ctx, int argc, const char* const* argv);

// The program file's folder with a trailing backslash: the path cut at its last backslash,
// searched from the end back to the second character; a path with none stays whole.
std::string ProgramDirectoryOf(const std::string& programPath);

// The number of read-ahead threads for a run on the given number of processors: one fewer,
// none on a single processor, at most kMaxReadAheadWorkers. forced, when it holds a whole
// number from 0 up (from the VORN_WORKERS environment variable), replaces that choice, within
// the same bound; tests and measurements use it to run with and without the threads.
int ReadAheadWorkers(const char* forced, int processors);

// Prints the banner to standard output or standard error as the options say.
void PrintBanner(RunContext& ctx);

}  // namespace vorn
