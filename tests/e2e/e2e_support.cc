#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "ident/catalogue.h"
#include "support/synth_image.h"

extern char** environ;

namespace vorn::testing {

const char kBanner[] = "VornN64: Nintendo 64 ROM collection tool, version 0.999.9a BETA\n";

const char kUsageScreen[] =
    "Usage: VornN64 \t[rename|move|scan[d]|scannew[d]|list[d]|audit[2]\n"
    "\t\t[changes[-]][changesnew[-]][quiet][dirs|inplace][deep][sepX]\n"
    "\n"
    "rename     = Rename files\n"
    "move       = Move files\n"
    "scan       = Generate listing of all N64 ROMs [w/dirs] [deep]\n"
    "scannew    = Generate listing of unknown N64 ROMs [w/dirs] [deep]\n"
    "list       = Lists files you have/need without renaming [w/dirs]\n"
    "audit      = Prints names not matching any line in Vorninfo.cfg\n"
    "inplace    = Renames files in same dir, not making 'Ren' dir\n"
    "changes    = Log rename/move operations (- reverses)\n"
    "changesnew = Log rename/move operations that change a filename\n"
    "dirs       = Move to dirs using Vorninfo.cfg info\n"
    "quiet      = Suppress most non-error messages\n"
    "sepX       = Replaces space in filenames with char X ('nosep' removes spaces)\n"
    "deep       = Adds more detail to scanfiles (where applicable)\n"
    "force63    = Force all filenames into Joliet CD format\n"
    "Hit ENTER to continue \n"
    "Several output files are created depending on selected options:\n"
    "\n"
    "VornN64.db   = database of scanned ROMs\n"
    "N64Miss      = ROMs missing (if in rename/move/list mode)\n"
    "N64Have      = ROMS present (if in rename/move/list mode)\n"
    "N64Scan      = log of 'scan' and 'scannew'\n"
    "N64Log       = log of 'changes' and 'changesnew'\n"
    "Vorn_ZIP     = log of ZIP errors\n"
    "Vorn_RAR     = log of RAR errors\n"
    "\n";

std::string SmallImage(int row, uint32_t seed) {
  ImageSpec layout;
  layout.size = 65536;
  layout.seed = seed;
  return MakeCatalogueImage(row, layout);
}

std::string DatabaseOf(std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  std::string db("VORN\0\0\0\3", 8);
  for (int row : rows) {
    const uint32_t crc = static_cast<uint32_t>(
        std::strtoul(std::string(CatalogueRow(row)).substr(0, 8).c_str(), nullptr, 16));
    for (int shift = 24; shift >= 0; shift -= 8)
      db.push_back(static_cast<char>(crc >> shift));
  }
  return db;
}

std::string StatsLine() {
  return "\nStats: 1336 entries, 1321 redumps, 2 hacks/trainers, 8 bad/overdumps\n";
}

ProgramSandbox::ProgramSandbox(bool withZlib) {
  root_.MakeDir("bin");
  root_.MakeDir("coll");
  std::filesystem::copy_file(withZlib ? VORN_BINARY : VORN_NOZLIB_BINARY,
                             root_.Native("bin/VornN64"));
  chmod(root_.Native("bin/VornN64").c_str(), 0755);
}

RunResult ProgramSandbox::Run(const std::vector<std::string>& args, const std::string& input,
                              const RunSetup& setup) const {
  return Wait(Start(args, input, setup));
}

pid_t ProgramSandbox::Start(const std::vector<std::string>& args, const std::string& input,
                            const RunSetup& setup) const {
  root_.Write("io/stdin", input);
  root_.Write("io/stdout", "");
  std::string program = root_.Native(setup.program);
  std::vector<std::string> command = setup.command;
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : command)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, root_.Native("io/stdin").c_str(), O_RDONLY, 0);
  if (setup.stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.stdoutFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, root_.Native("io/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (setup.stderrFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, setup.stderrFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, root_.Native("io/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (setup.startFd >= 0) {
    posix_spawn_file_actions_addfchdir_np(&actions, setup.startFd);
  } else {
    posix_spawn_file_actions_addchdir_np(&actions, root_.Native(setup.startIn).c_str());
  }
  // The program's environment: this process's, with the setup's entries in place of any of the
  // same name.
  std::vector<std::string> environment = setup.environment;
  auto named = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(setup.environment.begin(), setup.environment.end(),
                       [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!named(*e)) environment.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the program");
  return pid;
}

RunResult ProgramSandbox::Wait(pid_t pid) const {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.out = root_.Read("io/stdout");
  result.err = root_.Read("io/stderr");
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> ProgramSandbox::CollTree() const {
  std::vector<std::string> tree;
  for (const std::string& name : root_.Tree()) {
    if (name.rfind("coll/", 0) == 0 && name != "coll/") tree.push_back(name.substr(5));
  }
  return tree;
}

ScopedTmpfs::ScopedTmpfs(const std::string& nativeDir, const char* size) : dir_(nativeDir) {
  const std::string options = std::string("size=") + size;
  mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

void ScopedTmpfs::FillUp(const std::string& nativeFile) const {
  int fd = open(nativeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  static const char kBlock[4096] = {};
  for (size_t size = sizeof kBlock; size > 0; size /= 2) {
    while (write(fd, kBlock, size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

}  // namespace vorn::testing
