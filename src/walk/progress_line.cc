// The progress line and the hooking of the run's streams around it.
#include "walk/progress_line.h"

#include <memory>

#include "core/shown_name.h"

namespace vorn {
namespace {

// Redrawn at most this often.
constexpr std::chrono::milliseconds kRedrawInterval(250);

// Carriage return, then "erase to the end of the line".
constexpr char kEraseLine[] = "\r\x1b[K";

// Called by a hooked stream before it writes, with the ProgressLine given at hooking as its
// argument.
void EraseBeforeWrite(void* line) { static_cast<ProgressLine*>(line)->Erase(); }

}  // namespace

std::string ProgressText(const std::string& folder, const WalkCounters& counters,
                         double seconds) {
  const double mib = static_cast<double>(counters.bytesRead) / (1024.0 * 1024.0);
  // Guards the first draw at zero seconds; for example, 300 MiB after 2.0 s gives 150 MiB/s.
  const double rate = seconds > 0 ? mib / seconds : 0;
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, ": %llu files, %llu images, %.0f MiB, %.0f MiB/s",
                static_cast<unsigned long long>(counters.filesSeen),
                static_cast<unsigned long long>(counters.imagesIdentified), mib, rate);
  const std::string tail = numbers;
  // The folder gets whatever width the numbers leave; if the numbers alone fill the width, it gets
  // none.
  const size_t room = kProgressLineWidth > tail.size() ? kProgressLineWidth - tail.size() : 0;
  std::string shown = MaskControlBytes(folder);
  // Keeps the folder's end: with room 30, "..." plus its last 27 characters; with room under 3, no
  // folder at all.
  if (shown.size() > room) shown = room >= 3 ? "..." + shown.substr(shown.size() - (room - 3)) : "";
  std::string text = shown + tail;
  if (text.size() > kProgressLineWidth) text.resize(kProgressLineWidth);
  return text;
}

ProgressLine::ProgressLine(std::FILE* terminal, const WalkCounters& counters)
    : terminal_(terminal), counters_(counters), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::EnterFolder(const std::string& name) { folder_ += "\\" + name; }

void ProgressLine::LeaveFolder() {
  // At "." there is no backslash, so leaving more folders than were entered keeps the start
  // folder.
  const size_t slash = folder_.rfind('\\');
  if (slash != std::string::npos) folder_.resize(slash);
}

void ProgressLine::Tick() {
  const auto now = std::chrono::steady_clock::now();
  // The first Tick always draws; later ones within kRedrawInterval of the last draw return at
  // once.
  if (everDrawn_ && now - lastDrawn_ < kRedrawInterval) return;
  everDrawn_ = true;
  lastDrawn_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const std::string text = ProgressText(folder_, counters_, seconds);
  // The carriage return and erase sequence overwrite the previous line in place, so a shorter text
  // leaves no remnant.
  std::fprintf(terminal_, "\r%s\x1b[K", text.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::Erase() {
  // Skipping when nothing is shown keeps writes that follow one another from each sending the
  // erase sequence.
  if (!shown_) return;
  shown_ = false;
  std::fputs(kEraseLine, terminal_);
  std::fflush(terminal_);
}

ScopedProgressLine::ScopedProgressLine(RunContext& ctx) : ctx_(ctx) {
  if (!ctx.errIsTerminal) return;
  auto line = std::make_unique<ProgressLine>(ctx.err, ctx.counters);
  // Standard output keeps its lines whole, standard error writes at once, as before.
  std::FILE* out = ctx.platform.OpenHookedStream(ctx.out, true, EraseBeforeWrite, line.get());
  std::FILE* err = ctx.platform.OpenHookedStream(ctx.err, false, EraseBeforeWrite, line.get());
  // If either hook fails, the other is closed and ctx is left as it was; the line is destroyed
  // unused.
  if (out == nullptr || err == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return;
  }
  // Flushes what the original stream already holds, so it reaches the terminal before anything
  // written through the hooked one.
  std::fflush(ctx.out);
  out_ = ctx.out;
  err_ = ctx.err;
  ctx.out = out;
  ctx.err = err;
  line_ = std::move(line);
  ctx.progress = line_.get();
}

ScopedProgressLine::~ScopedProgressLine() {
  if (line_ == nullptr) return;
  // Cleared first so nothing ticks the line while the streams are being swapped back.
  ctx_.progress = nullptr;
  // What the hooked streams still hold goes out (erasing the line first), then the line goes.
  std::fclose(ctx_.out);
  std::fclose(ctx_.err);
  ctx_.out = out_;
  ctx_.err = err_;
  // line_ must outlive the closes above, since the hooks call Erase through its raw pointer.
  line_->Erase();
}

}  // namespace vorn
