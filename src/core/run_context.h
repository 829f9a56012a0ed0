// The program-wide records of one run, passed by reference to every subsystem entry point.
// Nothing here is global: a test builds a fresh context with its own streams.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/catalogue_tally.h"
#include "core/current_image.h"
#include "core/group_rules.h"
#include "core/image_buffer.h"
#include "core/run_options.h"
#include "core/zlib_functions.h"
#include "platform/platform.h"

namespace vorn {

struct RunContext {
  RunContext(Platform& platform, std::FILE* out, std::FILE* err, std::FILE* in)
      : platform(platform), out(out), err(err), in(in) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Platform& platform;
  std::FILE* out;  // standard output
  std::FILE* err;  // standard error
  std::FILE* in;   // standard input (the pause of the usage screen)
  std::string zlibLibraryName = "libz.so.1";

  RunOptions options;
  std::string startDirectory;    // ends with a backslash only at a root
  std::string programDirectory;  // always ends with a backslash

  ZlibFunctions zlib;
  ImageBuffer imageBuffer;
  CurrentImage currentImage;
  CatalogueTally tally;
  GroupTable groups;

  // Logs opened on first use and closed by the run flow after the walks.
  std::FILE* changeLogFile = nullptr;
  std::FILE* scanListingFile = nullptr;
  std::FILE* archiveErrorLog = nullptr;

  // Every output file open for writing, with the path it was opened under, so that a write
  // that fails can be named when the file is closed; and the paths already named.
  std::map<std::FILE*, std::string> outputPaths;
  std::set<std::string> reportedNotWritten;

  bool secondPassRequested = false;  // SecondPassRequested: an in-place clash was parked
  bool secondPassActive = false;     // SecondPassActive: the second walk is running
  bool foldersPrepared = false;      // the rename step prepared its folders
};

}  // namespace vorn
