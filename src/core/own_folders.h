// Where the program keeps its own files: VornInfo.cfg, VornN64.db and its lock, and the folder
// of DAT lists. Beside the program in a portable set-up (a program folder that already holds one
// of them and that the user can write), which is every set-up on Windows; otherwise, on a system
// whose programs are installed apart from their users' files, in the user's folders as the XDG
// base directory rules name them.
#pragma once

#include <string>
#include <vector>

namespace vorn {

class Platform;
struct RunContext;

struct OwnFolders {
  bool portable = true;  // everything beside the program; the folders below are then unused
  std::string config;    // where VornInfo.cfg is read: the first candidate that holds one
  std::string state;     // $XDG_STATE_HOME/vornn64/
  std::string data;      // $XDG_DATA_HOME/vornn64/
};

// The environment the XDG rules read, as the platform gives it.
struct XdgEnvironment {
  std::string home, configHome, configDirs, stateHome, dataHome;
};

// The XDG folders: config $XDG_CONFIG_HOME/vornn64/ (default ~/.config/vornn64/), state
// $XDG_STATE_HOME/vornn64/ (default ~/.local/state/vornn64/), data $XDG_DATA_HOME/vornn64/
// (default ~/.local/share/vornn64/); and where VornInfo.cfg is looked for, in order: the config
// folder, each of $XDG_CONFIG_DIRS (default /etc/xdg) with vornn64/, then the sample installed
// beside the program's folder (<prefix>/share/vornn64/ for <prefix>/bin/). Every path in the
// program's form (backslashes), ending with one. An unset, empty or relative value counts as
// unset; where a folder has neither its variable nor a home to default to, the result is
// portable.
OwnFolders XdgFolders(const XdgEnvironment& environment, const std::string& programDirectory,
                      std::vector<std::string>* configCandidates);

// The folders of this run: portable where the system keeps programs and users' files together
// or the program folder is a portable set-up; else the XDG folders, the configuration folder
// being the first candidate that holds VornInfo.cfg (the user's own when none does).
OwnFolders ChooseOwnFolders(Platform& platform, const std::string& programDirectory);

// Makes the state folder, and the folders above it that are missing, before its first file is
// written; only the user may enter those it makes. Nothing in a portable set-up.
void EnsureStateFolder(RunContext& ctx);

}  // namespace vorn
