// The options of one run, filled from the command line and frozen before anything else runs
// (the one exception: a list run also sets renameMode before the walk).
#pragma once

namespace vorn {

struct RunOptions {
  int listMode = 0;
  int listDirs = 0;
  int renameMode = 0;
  int moveMode = 0;
  int inplaceMode = 0;
  int groupDirs = 0;
  int deepScan = 0;
  int scanMode = 0;
  int scanNewOnly = 0;
  int scanDirs = 0;
  int quietMode = 0;
  int auditMode = 0;
  int audit2 = 0;
  int audit3 = 0;
  int audit4 = 0;
  int noDatabase = 0;
  int separatorSet = 0;
  char separatorChar = ' ';
  int noSeparator = 0;
  int forceJoliet = 0;
  int logChanges = 0;
  int logEveryChange = 1;
  int logOldFirst = 0;
  int copyOutMode = 0;
  int messMode = 0;  // 1: CRC file export; 2: conflicting keywords were given
  int messKeepNames = 0;
  int bannerToStdout = 0;
  int previewMode = 0;  // show what a renaming run would do, and change nothing
  int datNames = 0;     // rows from DAT lists keep the lists' own names
  int verify = 0;       // images of rows with a SHA-1 are hashed and compared too

  bool operator==(const RunOptions&) const = default;
};

}  // namespace vorn
