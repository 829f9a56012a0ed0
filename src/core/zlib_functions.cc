// Run-time binding of zlib by library name.
#include "core/zlib_functions.h"

#include "platform/process_services.h"

namespace vorn {
namespace {

// Stores the symbol cast to the slot's type, null when the name is missing; true only when found.
template <typename Fn>
bool Bind(ProcessServices& process, void* library, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(process.FindSymbol(library, name));
  return *slot != nullptr;
}

}  // namespace

// Clears first, so a failure leaves no earlier pointers; the && chain stops at the first missing
// name.
bool BindZlib(ProcessServices& process, const std::string& libraryName, ZlibFunctions* zlib) {
  *zlib = ZlibFunctions{};
  void* library = process.OpenLibrary(libraryName);
  if (library == nullptr) return false;
  bool complete = Bind(process, library, "inflateInit2_", &zlib->inflateInit2_) &&
                  Bind(process, library, "inflateEnd", &zlib->inflateEnd) &&
                  Bind(process, library, "inflate", &zlib->inflate) &&
                  Bind(process, library, "gzopen", &zlib->gzopen) &&
                  Bind(process, library, "gzclose", &zlib->gzclose) &&
                  Bind(process, library, "gzread", &zlib->gzread);
  // Slots bound before the missing one point into the library being closed, hence the second
  // reset.
  if (!complete) {
    // A library without all six entry points is treated as missing.
    process.CloseLibrary(library);
    *zlib = ZlibFunctions{};
    return false;
  }
  // Set last, so present() holds only once all six are bound.
  zlib->library = library;
  return true;
}

void ReleaseZlib(ProcessServices& process, ZlibFunctions* zlib) {
  // An absent binding closes nothing; the slots are cleared either way.
  if (zlib->library != nullptr) process.CloseLibrary(zlib->library);
  *zlib = ZlibFunctions{};
}

}  // namespace vorn
