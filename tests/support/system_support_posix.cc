// Test support on POSIX.
#include <gtest/gtest.h>

#include "support/system_support.h"

namespace vorn::testing {

std::FILE* TemporaryStream() {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) ADD_FAILURE() << "cannot make a temporary file";
  return file;
}

std::FILE* StreamOver(const char* data, size_t size) {
  // A stream over no bytes at all is not every C library's.
  if (size == 0) return TemporaryStream();
  std::FILE* file = fmemopen(const_cast<char*>(data), size, "rb");
  if (file == nullptr) ADD_FAILURE() << "cannot read memory as a stream";
  return file;
}

FixedFallbackLock::FixedFallbackLock() = default;
FixedFallbackLock::~FixedFallbackLock() = default;

}  // namespace vorn::testing
