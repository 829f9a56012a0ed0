/*
 * Runs the built program end to end inside a fresh temporary tree. TargetProgram decides once
 * which build to run, and the ProgramSandbox constructor copies it into bin/. Start spawns it with
 * its standard streams on files under io/, a chosen start folder, and an environment whose user
 * folders lie below the tree; Wait reaps it and reads those files back through FromTextMode, and
 * Run is Start then Wait. RunOnTerminal instead puts both streams on a raw pseudo-terminal and
 * reads the master side until the program lets go. For the Windows build, the shared drive C
 * reports are removed when a sandbox is made and when it is destroyed.
 */
#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace vorn::testing {

const ProgramUnderTest& TargetProgram() {
  // The description is read only on the first call, in a static set by a lambda, so later changes
  // to VORN_E2E_TARGET have no effect; an unreadable file throws out of that first call.
  static const ProgramUnderTest target = [] {
    ProgramUnderTest t;
    const char* description = std::getenv("VORN_E2E_TARGET");
    if (description == nullptr || *description == '\0') {
      t.program = VORN_BINARY;
      t.programNoZlib = VORN_NOZLIB_BINARY;
      return t;
    }
    std::ifstream in(description);
    if (!in) throw std::runtime_error(std::string("cannot read ") + description);
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      // Lines without '=' are skipped. A repeated key overwrites the earlier value, except
      // "runner", whose lines each append one word in file order.
      if (eq == std::string::npos) continue;
      // Only the first '=' splits, so "runner=a=b" gives the word "a=b".
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "program") t.program = value;
      if (key == "program-nozlib") t.programNoZlib = value;
      if (key == "library") t.library = value;
      if (key == "runner") t.runner.push_back(value);
      // Any other value, including a later "system" line, sets windows back to false.
      if (key == "system") t.windows = value == "windows";
      if (key == "drive-c") t.driveC = value;
      if (key == "drive-h") t.driveH = value;
    }
    return t;
  }();
  return target;
}

bool WindowsProgram() { return TargetProgram().windows; }

std::string FromTextMode(const std::string& text) {
  return WindowsProgram() ? WithoutCrLf(text) : text;
}

std::string ProgramView(const std::string& windowsPath) {
  return WindowsProgram() ? "Z:" + windowsPath : windowsPath;
}

std::string Hex(uint32_t v) {
  char text[9];
  // Zero-padded to eight digits, so 0xabc gives "00000abc"; nine bytes leave room for the
  // terminating NUL.
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

namespace {

void ClearDriveCReports() {
  const ProgramUnderTest& target = TargetProgram();
  if (!target.windows || target.driveC.empty()) return;
  for (const char* name :
       {"N64Have.txt", "N64Miss.txt", "N64Miss-groupinfo.txt", "N64DupesG.txt", "N64DupesL.txt",
        "N64Scan.txt", "N64Log.txt", "Vorn_ZIP.txt", "Vorn_RAR.txt", "Vorn_7Z.txt"}) {
    // Errors go into ec and are ignored, so a report that was never written is no failure.
    std::error_code ec;
    std::filesystem::remove(target.driveC + "/" + name, ec);
  }
}

}  // namespace

ProgramSandbox::~ProgramSandbox() { ClearDriveCReports(); }

ProgramSandbox::ProgramSandbox(bool withZlib) {
  ClearDriveCReports();
  root_.MakeDir("bin");
  root_.MakeDir("coll");
  // A portable set-up, as most tests want it: the program's files beside it, marked by the
  // (empty) folder of DAT lists. Tests of the user's folders take the mark away; they get a home
  // of their own below the tree.
  root_.MakeDir("bin/dats");
  root_.MakeDir("home");
  const ProgramUnderTest& target = TargetProgram();
  // For a POSIX build, withZlib chooses which binary is copied. For Windows, it only decides
  // whether the library is copied beside the one program.
  if (!target.windows) {
    std::filesystem::copy_file(withZlib ? target.program : target.programNoZlib,
                               root_.Native("bin/VornN64"));
    // The copy is made executable whatever mode copy_file gave it.
    chmod(root_.Native("bin/VornN64").c_str(), 0755);
    return;
  }
  // The Windows folder: the program, and zlib's DLL beside it unless the run is to go without.
  std::filesystem::copy_file(target.program, root_.Native("bin/VornN64.exe"));
  if (withZlib && !target.library.empty()) {
    const std::filesystem::path library(target.library);
    std::filesystem::copy_file(library, root_.Native("bin/" + library.filename().string()));
  }
}

pid_t ProgramSandbox::StartThroughDescriptor(const RunSetup& setup, std::vector<char*>& argv,
                                             std::vector<char*>& envp) const {
  // The program file, opened one component at a time from the tree's root (its path may be
  // longer than PATH_MAX), close-on-exec as a runtime opens it.
  const std::string relative = setup.program.empty() ? "bin/VornN64" : setup.program;
  int fd = open(root_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each component is opened relative to the previous descriptor, which is then closed. For
  // "bin/VornN64" the parts are "bin" (0..3) and then "VornN64" (4..11), after which start is past
  // the end. A failed openat leaves fd at -1 and ends the loop.
  for (size_t start = 0; fd >= 0 && start < relative.size();) {
    const size_t end = std::min(relative.find('/', start), relative.size());
    const std::string part = relative.substr(start, end - start);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_CLOEXEC);
    close(fd);
    fd = next;
    start = end + 1;
  }
  if (fd < 0) throw std::runtime_error("cannot open the program file");
  // The paths are built before fork, so the child only opens, duplicates, changes folder and
  // executes. This path always uses the io/ files and startIn.
  const std::string in = root_.Native("io/stdin"), out = root_.Native("io/stdout"),
                    err = root_.Native("io/stderr"), start = root_.Native(setup.startIn);
  const pid_t pid = fork();
  if (pid == 0) {
    const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 ||
        chdir(start.c_str()) != 0) {
      // Any failure in the child's set-up, or of the exec below, exits with 127, which Wait
      // reports as the status.
      _exit(127);
    }
    // With AT_EMPTY_PATH and an empty name, execveat runs the file that fd itself refers to.
    syscall(SYS_execveat, fd, "", argv.data(), envp.data(), AT_EMPTY_PATH);
    _exit(127);
  }
  close(fd);
  if (pid < 0) throw std::runtime_error("cannot start the program");
  return pid;
}

RunResult ProgramSandbox::Run(const std::vector<std::string>& args, const std::string& input,
                              const RunSetup& setup) const {
  return Wait(Start(args, input, setup));
}

pid_t ProgramSandbox::Start(const std::vector<std::string>& args, const std::string& input,
                            const RunSetup& setup) const {
  // Input is written before the spawn. io/stdout is emptied so that OutputSoFar starts empty, even
  // when output goes to a descriptor instead.
  root_.Write("io/stdin", input);
  root_.Write("io/stdout", "");
  const ProgramUnderTest& target = TargetProgram();
  std::string program = !setup.program.empty()
                            ? root_.Native(setup.program)
                            : root_.Native(target.windows ? "bin/VornN64.exe" : "bin/VornN64");
  // The word order is setup.command, then the runner words, then the program, then args, e.g.
  // "prlimit … wine …/bin/VornN64.exe args". argv points into these strings, so command must
  // outlive the spawn.
  std::vector<std::string> command = setup.command;
  command.insert(command.end(), target.runner.begin(), target.runner.end());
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
  // An open folder descriptor takes precedence over the named start folder.
  if (setup.startFd >= 0) {
    posix_spawn_file_actions_addfchdir_np(&actions, setup.startFd);
  } else {
    posix_spawn_file_actions_addchdir_np(&actions, root_.Native(setup.startIn).c_str());
  }
  // The program's environment: this process's, with the setup's entries in place of any of the
  // same name.
  // The user's folders lie below the tree: no run writes to the home of whoever runs the suite.
  std::vector<std::string> environment = setup.environment;
  // The name keeps its '=', so an entry named HOME does not match HOMEPATH.
  auto named = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    return std::any_of(environment.begin(), environment.end(),
                       [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
  };
  // Precedence comes from the order of insertion: the setup's entries first, then these sandbox
  // defaults, then this process's environment. The first entry of a name wins.
  if (!target.windows) {
    for (const std::string& entry :
         {"HOME=" + root_.Native("home"), std::string("XDG_CONFIG_HOME="),
          "XDG_CONFIG_DIRS=" + root_.Native("etc-xdg"), std::string("XDG_STATE_HOME="),
          std::string("XDG_DATA_HOME=")}) {
      if (!named(entry)) environment.push_back(entry);
    }
  }
  for (char** e = environ; *e != nullptr; ++e) {
    if (!named(*e)) environment.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid;
  if (setup.throughDescriptor) {
    // The descriptor path does its own redirection in a forked child, so the spawn actions go
    // unused.
    posix_spawn_file_actions_destroy(&actions);
    return StartThroughDescriptor(setup, argv, envp);
  }
  // posix_spawnp searches PATH when argv[0] has no slash, so a command word such as "setpriv" is
  // found.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the program");
  return pid;
}

RunResult ProgramSandbox::Wait(pid_t pid) const {
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult result;
  result.out = FromTextMode(root_.Read("io/stdout"));
  result.err = FromTextMode(root_.Read("io/stderr"));
  // A run killed by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> ProgramSandbox::CollTree() const {
  std::vector<std::string> tree;
  for (const std::string& name : root_.Tree()) {
    // rfind at position 0 is a prefix test. "coll/a/b" becomes "a/b", and the folder entry "coll/"
    // itself is dropped.
    if (name.rfind("coll/", 0) == 0 && name != "coll/") tree.push_back(name.substr(5));
  }
  return tree;
}

RunSetup Streams(int stdoutFd, int stderrFd) {
  RunSetup setup;
  setup.stdoutFd = stdoutFd;
  setup.stderrFd = stderrFd;
  return setup;
}

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return bytes;  // end of a pipe; EIO once no process holds the terminal
    }
  }
}

RunResult RunOnTerminal(const ProgramSandbox& box, const std::vector<std::string>& args) {
  int master = -1, slave = -1;
  struct termios raw;
  // Raw mode turns off the terminal's output processing, so a bare LF reaches the master without
  // an added CR.
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    throw std::runtime_error("cannot open a pseudo-terminal");
  }
  const pid_t pid = box.Start(args, "", Streams(slave, slave));
  // The parent closes its copy of the slave side, so once the child exits nothing holds it and
  // ReadAll ends. Reading before Wait keeps the child from blocking on a full terminal buffer.
  close(slave);
  const std::string seen = ReadAll(master);
  close(master);
  RunResult result = box.Wait(pid);
  // The terminal's bytes replace io/stdout, which this run never wrote to.
  result.out = seen;
  return result;
}

const std::regex& ProgressSequence() {
  // Matches a CR, a run of characters other than CR or LF, then ESC [ K. For example, "\rScanning
  // 3/10\x1b[K" matches, and so does the bare erase "\r\x1b[K".
  static const std::regex sequence("\r[^\r\n]*\x1b\\[K");
  return sequence;
}

}  // namespace vorn::testing
