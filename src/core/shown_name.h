// Names as the run prints them on its own streams. A file or member name may hold control bytes
// (escape, carriage return, line feed) that a terminal would act on, clearing the screen or
// writing over what it shows; on a terminal each byte below 32 and the byte 127 of a name is
// shown as '?', as ls does. Files, logs, and streams that go to a file or a pipe get the bytes as
// they are. Only names are masked, never the program's own text around them.
#pragma once

#include <cstdio>
#include <string>

namespace vorn {

struct RunContext;

// The name with each byte below 32 and the byte 127 replaced by '?'. Bytes from 128 up are kept:
// they are the letters of UTF-8 and code-page names.
std::string MaskControlBytes(const std::string& name);

// A name as it is shown on stream, which may be any stream or file of the run. Made and used in
// one statement, since it may point into name:
//   std::fprintf(ctx.out, "Cannot open %s\n", ShownName(ctx, ctx.out, name).c_str());
// The name is copied only when it has a byte to mask and stream masks names.
class ShownName {
 public:
  ShownName(const RunContext& ctx, std::FILE* stream, const std::string& name);
  const char* c_str() const { return shown_.empty() ? name_ : shown_.c_str(); }

 private:
  const char* name_;
  std::string shown_;  // the masked copy; empty when the name is shown as it is
};

}  // namespace vorn
