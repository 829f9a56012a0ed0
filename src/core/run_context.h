// The program-wide records of one run, passed by reference to every subsystem entry point.
// Nothing here is global: a test builds a fresh context with its own streams.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/catalogue_rows.h"
#include "core/catalogue_tally.h"
#include "core/current_image.h"
#include "core/group_rules.h"
#include "core/image_buffer.h"
#include "core/own_folders.h"
#include "core/run_options.h"
#include "core/zlib_functions.h"
#include "platform/platform.h"

namespace vorn {

class ReadAhead;
class ProgressLine;

// What the walk has met so far, for the progress line.
struct WalkCounters {
  uint64_t filesSeen = 0;         // files handed to the dispatcher
  uint64_t imagesIdentified = 0;  // images that got a checksum
  uint64_t bytesRead = 0;         // bytes of the files handed to the dispatcher
};

struct RunContext {
  RunContext(Platform& platform, std::FILE* out, std::FILE* err, std::FILE* in)
      : platform(platform), out(out), err(err), in(in) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Platform& platform;
  std::FILE* out;  // standard output
  std::FILE* err;  // standard error
  std::FILE* in;   // standard input (the pause of the usage screen)
  // Whether standard output and standard error go to a terminal, told once at the start of the
  // run: names printed there have their control bytes masked (ShownName).
  bool outIsTerminal = false;
  bool errIsTerminal = false;
  std::string zlibLibraryName = "libz.so.1";

  RunOptions options;
  std::string startDirectory;    // ends with a backslash only at a root
  std::string programDirectory;  // always ends with a backslash; empty when it cannot be told
  // Where the program's own files are when they are not beside the program (see own_folders.h).
  OwnFolders ownFolders;

  // The folders of the program's own files, each ending with a backslash (empty when unknown):
  // where VornInfo.cfg is read, where VornN64.db and its lock live (and reports the start folder
  // does not take go), and the one that holds the folder of DAT lists.
  const std::string& ConfigFolder() const {
    return ownFolders.portable ? programDirectory : ownFolders.config;
  }
  const std::string& StateFolder() const {
    return ownFolders.portable ? programDirectory : ownFolders.state;
  }
  const std::string& DataFolder() const {
    return ownFolders.portable ? programDirectory : ownFolders.data;
  }

  ZlibFunctions zlib;
  ImageBuffer imageBuffer;
  CurrentImage currentImage;
  // The catalogue of the run: the built-in table, or the rows of the DAT lists taken, which
  // listCatalogue then holds.
  const Catalogue* catalogue = &Catalogue::BuiltIn();
  std::unique_ptr<Catalogue> listCatalogue;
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

  // Threads that read plain images ahead of the walk: how many a collection pass starts (0:
  // none, every file is read by the main thread), and the pass's read-ahead while it runs.
  int workerThreads = 0;
  ReadAhead* readAhead = nullptr;
  // The progress line on standard error, while a collection pass draws one.
  ProgressLine* progress = nullptr;
  WalkCounters counters;

  bool secondPassRequested = false;  // SecondPassRequested: an in-place clash was parked
  bool secondPassActive = false;     // SecondPassActive: the second walk is running
  bool foldersPrepared = false;      // the rename step prepared its folders
};

}  // namespace vorn
