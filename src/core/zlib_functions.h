// The six zlib entry points the program uses, bound by name at run time. The binding is
// present or absent as a whole.
#pragma once

#include <zlib.h>

#include <string>

namespace vorn {

class ProcessServices;

struct ZlibFunctions {
  using InflateInit2Fn = int (*)(z_streamp, int, const char*, int);
  using InflateEndFn = int (*)(z_streamp);
  using InflateFn = int (*)(z_streamp, int);
  using GzOpenFn = gzFile (*)(const char*, const char*);
  using GzCloseFn = int (*)(gzFile);
  using GzReadFn = int (*)(gzFile, voidp, unsigned);

  void* library = nullptr;
  InflateInit2Fn inflateInit2_ = nullptr;
  InflateEndFn inflateEnd = nullptr;
  InflateFn inflate = nullptr;
  GzOpenFn gzopen = nullptr;
  GzCloseFn gzclose = nullptr;
  GzReadFn gzread = nullptr;

  bool present() const { return library != nullptr; }
};

// Loads the library and looks the six entry points up. A library that loads but lacks any of
// them is released again and the binding stays absent. Returns whether it is present.
bool BindZlib(ProcessServices& process, const std::string& libraryName, ZlibFunctions* zlib);
void ReleaseZlib(ProcessServices& process, ZlibFunctions* zlib);

}  // namespace vorn
