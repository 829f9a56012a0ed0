// Opening of every report and log by its base name, and the names themselves.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

class FileSystem;
struct RunContext;

// Base names: composed from the system tag and a word, as the file names are.
std::string DatabaseFileName();                // "VornN64.db"
std::string OutputBaseName(const char* word);  // "N64" + word: "N64Have", "N64Log", ...
inline constexpr char kZipErrorLogName[] = "Vorn_ZIP";
inline constexpr char kRarErrorLogName[] = "Vorn_RAR";
inline constexpr char kSevenZipErrorLogName[] = "Vorn_7Z";

// A name holding ".db" opens beside the program, with no fallback. Any other name opens in the
// start directory with ".txt" appended (unless it holds ".txt" or ends in ".dat"); when that fails, it is tried
// once more in the fallback folder, which on this system is the program's own folder, and
// "Using default log: %s\n" names the file on standard error. A text file opened for writing
// is never opened through a symbolic link: a link in its place counts as a file that cannot be
// created there. When neither place takes a file opened for writing, its start-directory path
// is named as not written (ReportNotWritten).
std::FILE* OpenOutputFile(RunContext& ctx, const std::string& baseName, const char* mode);

// Where OpenOutputFile puts a text file first: the start directory, with ".txt" appended unless
// the base name holds it or ends in ".dat".
std::string OutputFilePath(const RunContext& ctx, const std::string& baseName);

// Opens a file as the platform does, but refuses a symbolic link at the last component: a
// report, log or lock file is never opened through one, since a link planted under its name
// would carry the run's writes wherever it points.
std::FILE* OpenFileNoFollow(FileSystem& fileSystem, const std::string& path, const char* mode);

// Closes a file that OpenOutputFile opened. A file opened for writing whose bytes did not all
// reach it (a full disk, a failing device) is named as not written. Returns whether all did.
bool CloseOutputFile(RunContext& ctx, std::FILE* file);

// "Cannot write %s\n" on standard error, once per path and run: a report, log or database the
// run meant to write and could not, or could not finish.
void ReportNotWritten(RunContext& ctx, const std::string& path);

// Creates a new file in folder (empty, or ending with a backslash) under a name no other file
// has: name, a dot, 16 random hexadecimal digits and ".tmp". The creation is exclusive, so
// nothing that is already there, a symbolic link included, is ever opened. Returns the file,
// open for binary writing, and its path; nullptr when no such file can be created (the
// platform's last error tells why).
std::FILE* CreateTemporaryFile(FileSystem& fileSystem, const std::string& folder,
                               const std::string& name, std::string* path);

// The one archive error log of the run, shared by the ZIP and RAR reports: opened in append
// mode on first use under the base name of the kind that reports first, and kept for every later
// report of either kind. Returns the open log, or nullptr when it cannot be opened.
std::FILE* ArchiveErrorLog(RunContext& ctx, const char* baseName);

// Closes and forgets, in this order, the change log, the scan listing and the archive log.
void CloseLogs(RunContext& ctx);

}  // namespace vorn
