/*
 * Picks the program's config, state and data folders. It stays portable (the default OwnFolders)
 * when there is no program folder, when the platform uses no user folders, or when the program
 * folder already holds its files and can be written. Otherwise each folder comes from its XDG
 * variable, or from HOME with the usual fallback, with "vornn64" appended. XdgFolders also lists
 * config candidates in search order, and ChooseOwnFolders takes the first one holding
 * VornInfo.cfg. EnsureStateFolder then creates the state folder level by level.
 */
#include "core/own_folders.h"

#include <algorithm>

#include "core/group_rules.h"
#include "core/program.h"
#include "core/run_context.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace vorn {
namespace {

constexpr char kOwnFolderName[] = "vornn64";

// An absolute POSIX path from the environment in the program's form, ending with a backslash;
// empty for an unset or relative one.
std::string FolderOf(const std::string& value) {
  if (value.empty() || value[0] != '/') return "";
  std::string folder = value;
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

// The user's folder of one kind: the variable's when usable, else home + fallback.
std::string UserFolder(const std::string& value, const std::string& home, const char* fallback) {
  std::string folder = FolderOf(value);
  if (folder.empty() && !home.empty()) folder = home + fallback;
  return folder.empty() ? "" : folder + kOwnFolderName + "\\";
}

}  // namespace

OwnFolders XdgFolders(const XdgEnvironment& environment, const std::string& programDirectory,
                      std::vector<std::string>* configCandidates) {
  OwnFolders folders;
  const std::string home = FolderOf(environment.home);
  folders.config = UserFolder(environment.configHome, home, ".config\\");
  folders.state = UserFolder(environment.stateHome, home, ".local\\state\\");
  folders.data = UserFolder(environment.dataHome, home, ".local\\share\\");
  // If any of the three folders cannot be resolved, the whole set is portable and no candidates
  // are listed.
  folders.portable = folders.config.empty() || folders.state.empty() || folders.data.empty();

  // The user's own configuration, then the system's, then the sample installed with the program.
  configCandidates->clear();
  if (folders.portable) return folders;
  configCandidates->push_back(folders.config);
  const std::string& dirs = environment.configDirs.empty() ? "/etc/xdg" : environment.configDirs;
  // Running while start <= size also takes the segment after the last colon; empty or relative
  // segments give an empty FolderOf result and are skipped.
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string folder = FolderOf(dirs.substr(start, end - start));
    if (!folder.empty()) configCandidates->push_back(folder + kOwnFolderName + "\\");
    start = end + 1;
  }
  const size_t parent = programDirectory.size() < 2
                            ? std::string::npos
                            : programDirectory.rfind('\\', programDirectory.size() - 2);
  if (parent != std::string::npos) {
    configCandidates->push_back(programDirectory.substr(0, parent + 1) + "share\\" +
                                kOwnFolderName + "\\");
  }
  return folders;
}

OwnFolders ChooseOwnFolders(Platform& platform, const std::string& programDirectory) {
  OwnFolders portable;
  if (programDirectory.empty() || !UsesUserFolders()) return portable;
  uint32_t size = 0;
  std::vector<DirEntry> entries;
  // The program folder counts as in use if it holds the config or the database, or if enumerating
  // "dats" yields exactly one entry and that entry is a directory.
  const bool holdsOwnFiles =
      platform.FileSize(programDirectory + kGroupConfigName, &size) ||
      platform.FileSize(programDirectory + kProgramName + ".db", &size) ||
      (platform.Enumerate(programDirectory + "dats", &entries) && entries.size() == 1 &&
       entries[0].isDirectory);
  if (holdsOwnFiles && platform.CanWriteFolder(programDirectory)) return portable;

  XdgEnvironment environment;
  environment.home = platform.EnvironmentValue("HOME");
  environment.configHome = platform.EnvironmentValue("XDG_CONFIG_HOME");
  environment.configDirs = platform.EnvironmentValue("XDG_CONFIG_DIRS");
  environment.stateHome = platform.EnvironmentValue("XDG_STATE_HOME");
  environment.dataHome = platform.EnvironmentValue("XDG_DATA_HOME");
  std::vector<std::string> candidates;
  OwnFolders folders = XdgFolders(environment, programDirectory, &candidates);
  if (folders.portable) return portable;
  for (const std::string& candidate : candidates) {
    // The first candidate holding VornInfo.cfg wins; if none does, config stays the user's own
    // folder.
    if (platform.FileSize(candidate + kGroupConfigName, &size)) {
      folders.config = candidate;
      break;
    }
  }
  return folders;
}

void EnsureStateFolder(RunContext& ctx) {
  if (ctx.ownFolders.portable) return;
  const std::string& folder = ctx.ownFolders.state;
  // Each folder on the way down; those that exist refuse, which is as good.
  for (size_t slash = folder.find('\\', 1); slash != std::string::npos;
       slash = folder.find('\\', slash + 1)) {
    ctx.platform.MakeOwnDir(folder.substr(0, slash));
  }
}

}  // namespace vorn
