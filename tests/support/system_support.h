// Test support that differs between systems.
#pragma once

#include <cstdio>

namespace vorn::testing {

// A new binary stream open for reading and writing, removed when closed; nullptr (and a test
// failure) when none can be made. Unlike std::tmpfile, it is safe when several test processes
// make streams at once, which Wine's C runtime is not.
std::FILE* TemporaryStream();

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
