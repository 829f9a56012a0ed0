// The new file name of an identified image: its catalogue name, optionally shortened for CD
// file systems and with its spaces replaced or removed, followed by the right extension.
#pragma once

#include <string>

#include "core/run_options.h"

namespace vorn {

struct RunContext;

// Longest base name (extension not counted) that "force63" leaves alone.
inline constexpr size_t kJolietNameLimit = 60;

// Shortens a base name for Joliet file systems: a name of at most 60 characters stays as it
// is; a longer one loses its spaces; if it is still too long, it becomes its first 21
// characters, "..." and its last 36 characters (60 in all).
std::string ShortenForJoliet(std::string name);

// The separator rule: with a separator keyword given, removes ("nosep") or replaces with the
// typed character ("sepX") every space; otherwise returns the name unchanged.
std::string ApplySeparator(const RunOptions& options, std::string name);

// The target file name (no folder) for a file found under foundName and identified as row:
// the row's display name, shortened with "force63", after the separator rule, then the
// extension. The extension is the container's when the image came out of an archive or gzip
// file, else the extension of the group (-1: none) as written in the configuration, else the
// found file's own extension in lower case (none when it has no extension). Changes nothing.
std::string ComposeTargetName(const RunContext& ctx, int row, const std::string& foundName,
                              int group);

}  // namespace vorn
