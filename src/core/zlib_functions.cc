// Run-time binding of zlib by library name.
#include "core/zlib_functions.h"

#include "platform/platform.h"

namespace vorn {
namespace {

template <typename Fn>
bool Bind(Platform& platform, void* library, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(platform.FindSymbol(library, name));
  return *slot != nullptr;
}

}  // namespace

bool BindZlib(Platform& platform, const std::string& libraryName, ZlibFunctions* zlib) {
  *zlib = ZlibFunctions{};
  void* library = platform.OpenLibrary(libraryName);
  if (library == nullptr) return false;
  bool complete = Bind(platform, library, "inflateInit2_", &zlib->inflateInit2_) &&
                  Bind(platform, library, "inflateEnd", &zlib->inflateEnd) &&
                  Bind(platform, library, "inflate", &zlib->inflate) &&
                  Bind(platform, library, "gzopen", &zlib->gzopen) &&
                  Bind(platform, library, "gzclose", &zlib->gzclose) &&
                  Bind(platform, library, "gzread", &zlib->gzread);
  if (!complete) {
    // A library without all six entry points is treated as missing.
    platform.CloseLibrary(library);
    *zlib = ZlibFunctions{};
    return false;
  }
  zlib->library = library;
  return true;
}

void ReleaseZlib(Platform& platform, ZlibFunctions* zlib) {
  if (zlib->library != nullptr) platform.CloseLibrary(zlib->library);
  *zlib = ZlibFunctions{};
}

}  // namespace vorn
