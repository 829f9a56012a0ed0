// Test support that differs between systems.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vorn::testing {

// A new binary stream open for reading and writing, removed when closed; nullptr (and a test
// failure) when none can be made. Unlike std::tmpfile, it is safe when several test processes
// make streams at once, which Wine's C runtime is not.
std::FILE* TemporaryStream();

// A binary stream that reads the size bytes at data, which must outlive it: read in place where
// the system can read memory as a stream, a copy in a temporary stream where it cannot.
std::FILE* StreamOver(const char* data, size_t size);

// Held while a test may touch the fallback folder for reports where that folder is fixed (the
// root of drive C), which test processes running side by side share: one holder at a time.
// Where the fallback is the program's own folder, each test has its own and this does nothing.
class FixedFallbackLock {
 public:
  FixedFallbackLock();
  ~FixedFallbackLock();
  FixedFallbackLock(const FixedFallbackLock&) = delete;
  FixedFallbackLock& operator=(const FixedFallbackLock&) = delete;

 private:
  void* handle_ = nullptr;
};

}  // namespace vorn::testing

// Sweeps over every cut of an archive run in the native and the sanitizer suites. The Windows
// suite, where every stream is a real file under Wine and a sweep takes a hundred times as long,
// leaves them to those: the reader code is the same, and its whole archives are read there too.
#ifdef _WIN32
#define VORN_SWEEP_LEFT_TO_NATIVE_SUITES() \
  GTEST_SKIP() << "sweep of every cut left to the native suites (same reader code)"
#else
#define VORN_SWEEP_LEFT_TO_NATIVE_SUITES() static_cast<void>(0)
#endif
