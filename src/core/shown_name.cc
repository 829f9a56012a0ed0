// Names as the run prints them on its own streams.
#include "core/shown_name.h"

#include <algorithm>

#include "core/run_context.h"

namespace vorn {
namespace {

bool IsControlByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 32 || byte == 127;
}

// Whether names printed on stream are masked: stream is the run's standard output or standard
// error (hooked or not) and that goes to a terminal.
bool MasksNames(const RunContext& ctx, std::FILE* stream) {
  return (stream == ctx.out && ctx.outIsTerminal) || (stream == ctx.err && ctx.errIsTerminal);
}

}  // namespace

std::string MaskControlBytes(const std::string& name) {
  std::string shown = name;
  std::replace_if(shown.begin(), shown.end(), IsControlByte, '?');
  return shown;
}

ShownName::ShownName(const RunContext& ctx, std::FILE* stream, const std::string& name)
    : name_(name.c_str()) {
  if (MasksNames(ctx, stream) && std::any_of(name.begin(), name.end(), IsControlByte)) {
    shown_ = MaskControlBytes(name);
  }
}

}  // namespace vorn
