// Test support on POSIX.
#include <gtest/gtest.h>

#include "support/system_support.h"

namespace vorn::testing {

// tmpfile gives a binary read/write stream removed on close. A failure is reported through gtest
// and nullptr returned.
std::FILE* TemporaryStream() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) ADD_FAILURE() << "cannot make a temporary file";
  return file;
}

// There is nothing to hold here.
FixedFallbackLock::FixedFallbackLock() = default;
FixedFallbackLock::~FixedFallbackLock() = default;

}  // namespace vorn::testing
