// The progress line: one line on a terminal's standard error, rewritten in place while the
// walk goes on, with the folder being walked, the files seen, the images identified, the bytes
// read and the rate. It is drawn only on a terminal and erased before any line of the run's
// own is printed (the run's streams are hooked for that while it is shown) and at the end, so
// that what the run prints is what it would print without it.
#pragma once

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/run_context.h"

namespace vorn {

// The longest line drawn: narrower than the narrowest console, so that it never wraps and a
// carriage return always reaches its start.
inline constexpr size_t kProgressLineWidth = 79;

// The text of the line for the given state, at most kProgressLineWidth characters (a long
// folder loses its start). The line is only ever drawn on a terminal: the folder's control bytes
// are shown as '?'.
std::string ProgressText(const std::string& folder, const WalkCounters& counters,
                         double seconds);

class ProgressLine {
 public:
  // Draws on terminal, the stream standard error goes to.
  ProgressLine(std::FILE* terminal, const WalkCounters& counters);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // The folder being walked: "." is the start folder; a subfolder is entered by name and left.
  void EnterFolder(const std::string& name);
  void LeaveFolder();
  // Draws the line if it has never been drawn or was last drawn long enough ago.
  void Tick();
  // Removes the line if it is shown.
  void Erase();

 private:
  std::FILE* terminal_;
  const WalkCounters& counters_;
  std::string folder_ = ".";
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDrawn_;
  bool everDrawn_ = false;
  bool shown_ = false;
};

// Starts a progress line for a collection pass when standard error is a terminal: the run's
// output and error streams are hooked to erase the line before they write. Without a terminal
// (or where streams cannot be hooked) it does nothing at all. The destructor erases the line
// and gives the run its own streams back.
class ScopedProgressLine {
 public:
  explicit ScopedProgressLine(RunContext& ctx);
  ~ScopedProgressLine();
  ScopedProgressLine(const ScopedProgressLine&) = delete;
  ScopedProgressLine& operator=(const ScopedProgressLine&) = delete;

 private:
  RunContext& ctx_;
  std::FILE* out_ = nullptr;  // the run's own streams while hooked ones stand in for them
  std::FILE* err_ = nullptr;
  std::unique_ptr<ProgressLine> line_;
};

}  // namespace vorn
