// End-to-end support: runs the built program in a fresh folder tree and captures what it
// prints. The binary is copied into the tree, because it looks for its configuration and
// database beside itself.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_context.h"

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
  std::string program = "bin/VornN64";  // the program file, below the tree's root
};

// A tree of its own: bin/ holds the program, coll/ is the collection the program starts in.
class ProgramSandbox {
 public:
  explicit ProgramSandbox(bool withZlib = true);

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
  // The program's folder as the program sees it: Windows form with a trailing backslash.
  std::string ProgramDir() const { return root_.windowsPath() + "\\bin\\"; }
  std::string StartDir() const { return root_.windowsPath() + "\\coll"; }
  // Files below coll/, sorted, as TempDir::Tree lists them.
  std::vector<std::string> CollTree() const;

 private:
  TempDir root_;
};

// A tmpfs of the given size ("64k") mounted over a folder for the life of the object: a disk
// that fills up. Mounting needs root; mounted() tells whether it worked.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& nativeDir, const char* size);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  // Fills what is left of the file system with one file of the given name.
  void FillUp(const std::string& nativeFile) const;

 private:
  std::string dir_;
  bool mounted_ = false;
};

// A 64 KiB image of a catalogue row; seeds tell copies of one row apart.
std::string SmallImage(int row, uint32_t seed = 1);
// A database file as the program writes it, naming the given rows.
std::string DatabaseOf(std::vector<int> rows);

// The usage screen as it reaches standard error (without the banner).
extern const char kUsageScreen[];
extern const char kBanner[];
std::string StatsLine();

}  // namespace vorn::testing
