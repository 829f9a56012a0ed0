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

// Prints the banner to standard output or standard error as the options say.
void PrintBanner(RunContext& ctx);

}  // namespace vorn
