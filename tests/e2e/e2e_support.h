// End-to-end support: runs the built program in a fresh folder tree and captures what it
// prints. The binary is copied into the tree, because it looks for its configuration and
// database beside itself.
#pragma once

#include <string>
#include <vector>

#include "support/test_context.h"

namespace vorn::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;
};

// A tree of its own: bin/ holds the program, coll/ is the collection the program starts in.
class ProgramSandbox {
 public:
  explicit ProgramSandbox(bool withZlib = true);

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") const;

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

// The usage screen as it reaches standard error (without the banner).
extern const char kUsageScreen[];
extern const char kBanner[];
std::string StatsLine();

}  // namespace vorn::testing
