// Opening of every report and log by its base name, and the names themselves.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

struct RunContext;

// Base names: composed from the system tag and a word, as the file names are.
std::string DatabaseFileName();                // "VornN64.db"
std::string OutputBaseName(const char* word);  // "N64" + word: "N64Have", "N64Log", ...
inline constexpr char kZipErrorLogName[] = "Vorn_ZIP";
inline constexpr char kRarErrorLogName[] = "Vorn_RAR";

// A name holding ".db" opens beside the program, with no fallback. Any other name opens in the
// start directory with ".txt" appended (unless it holds ".txt"); when that fails, it is tried
// once more in the fallback folder, which on this system is the program's own folder, and
// "Using default log: %s\n" names the file on standard error.
std::FILE* OpenOutputFile(RunContext& ctx, const std::string& baseName, const char* mode);

// The one archive error log of the run, shared by the ZIP and RAR reports: opened in append
// mode on first use under the base name of the kind that reports first, and kept for every later
// report of either kind. Returns the open log, or nullptr when it cannot be opened.
std::FILE* ArchiveErrorLog(RunContext& ctx, const char* baseName);

// Closes and forgets, in this order, the change log, the scan listing and the archive log.
void CloseLogs(RunContext& ctx);

}  // namespace vorn
