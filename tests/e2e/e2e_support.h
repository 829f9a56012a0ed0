// End-to-end support: runs the built program in a fresh folder tree and captures what it
// prints. The binary is copied into the tree, because it looks for its configuration and
// database beside itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/test_context.h"
#include "support/tmpfs.h"

namespace vorn::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// How a run is started, beyond its arguments and input.
struct RunSetup {
  std::vector<std::string> command;  // runs the program through this, e.g. setpriv or prlimit
  int stdoutFd = -1;                 // standard output; io/stdout when -1
  int stderrFd = -1;                 // standard error; io/stderr when -1
  std::vector<std::string> environment;  // "NAME=value" entries added to the program's own
  std::string startIn = "coll";      // the folder the run starts in, below the tree's root
  int startFd = -1;                  // or an open folder to start in (for paths too long to name)
  std::string program;  // the program file below the tree's root; bin/VornN64(.exe) when empty
  // Started through an open descriptor of the program file (execveat), as a container's runtime
  // may start it, rather than by its name; the program opened one folder at a time from the
  // tree's root, so that its path may be longer than the system takes. POSIX programs only.
  bool throughDescriptor = false;
};

// The program the suite runs: by default the one built beside it. Given a description file
// (the environment's VORN_E2E_TARGET, lines of key=value), another build of it: "program" its
// file, "program-nozlib" its build without zlib (a Linux program's), "library" the zlib library
// copied beside it, each "runner" line one word of the command that starts it (Wine for a
// Windows build, qemu-user for another processor's), "system=windows" where it writes text in
// Windows' form and names its files by drive letter, and "drive-c" the folder that is drive C.
struct ProgramUnderTest {
  std::string program;
  std::string programNoZlib;
  std::string library;  // empty: the program finds its own (or, without zlib, none)
  std::vector<std::string> runner;
  bool windows = false;
  std::string driveC;
  std::string driveH;  // the folder that is drive H, home of the copy-out folder "h:\temp"
};
const ProgramUnderTest& TargetProgram();
bool WindowsProgram();

// Text as a program writes it in text mode, turned into the suite's form: on Windows each line
// ends with CR LF, and a bare LF is a failure of the test.
std::string FromTextMode(const std::string& text);
// A path below the root folder "/" as the program names it ("Z:\tmp\x" under Wine).
std::string ProgramView(const std::string& windowsPath);
// A checksum as the program prints it: eight lower-case hex digits.
std::string Hex(uint32_t v);

// A tree of its own: bin/ holds the program, coll/ is the collection the program starts in.
class ProgramSandbox {
 public:
  // For the Windows program, the reports a run may have left in the fallback folder (drive C,
  // shared by every run; the suite's Windows tests run one at a time) are cleared before and
  // after.
  explicit ProgramSandbox(bool withZlib = true);
  ~ProgramSandbox();
  ProgramSandbox(const ProgramSandbox&) = delete;
  ProgramSandbox& operator=(const ProgramSandbox&) = delete;

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const RunSetup& setup = {}) const;
  // Starts a run and returns at once; Wait collects it. Standard output and error go to
  // io/stdout and io/stderr, which OutputSoFar reads while the run goes on.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "",
              const RunSetup& setup = {}) const;
  RunResult Wait(pid_t pid) const;
  std::string OutputSoFar() const { return root_.Read("io/stdout"); }

  const TempDir& root() const { return root_; }
  std::string Coll(const std::string& relative) const { return "coll/" + relative; }
  void WriteColl(const std::string& relative, const std::string& bytes) const {
    root_.Write("coll/" + relative, bytes);
  }
  void WriteBin(const std::string& relative, const std::string& bytes) const {
    root_.Write("bin/" + relative, bytes);
  }
  // A text report or log below the tree, in the suite's form (see FromTextMode).
  std::string ReadText(const std::string& relative) const {
    return FromTextMode(root_.Read(relative));
  }
  // The program's folder as the program sees it: Windows form with a trailing backslash.
  std::string ProgramDir() const { return ProgramView(root_.windowsPath()) + "\\bin\\"; }
  std::string StartDir() const { return ProgramView(root_.windowsPath()) + "\\coll"; }
  // Files below coll/, sorted, as TempDir::Tree lists them.
  std::vector<std::string> CollTree() const;

 private:
  pid_t StartThroughDescriptor(const RunSetup& setup, std::vector<char*>& argv,
                               std::vector<char*>& envp) const;
  TempDir root_;
};

// A run's standard output and standard error on the given descriptors.
RunSetup Streams(int stdoutFd, int stderrFd);

// Bytes read from a pipe or a pseudo-terminal's master side until no process holds the other
// side any more.
std::string ReadAll(int fd);

// Runs the program with standard output and standard error on one pseudo-terminal that passes
// bytes as they are (no line-end translation): out holds every byte that reached it.
RunResult RunOnTerminal(const ProgramSandbox& box, const std::vector<std::string>& args);

// The progress line as it reaches a terminal: "\r", its text and "erase to end of line"; it is
// erased by the same without text. Without it a terminal's bytes are the run's own.
const std::regex& ProgressSequence();

}  // namespace vorn::testing
