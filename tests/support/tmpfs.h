// A small file system of its own for tests (Linux, run as root): a disk that fills up, or one
// that becomes read-only.
#pragma once

#include <string>

namespace vorn::testing {

// A tmpfs of the given size ("64k") mounted over a folder for the life of the object: a disk
// that fills up. Mounting needs root; mounted() tells whether it worked.
class ScopedTmpfs {
 public:
  ScopedTmpfs(const std::string& nativeDir, const char* size);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  // Makes the file system read-only, what it holds staying there.
  bool MakeReadOnly() const;
  // Fills what is left of the file system with one file of the given name.
  void FillUp(const std::string& nativeFile) const;

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace vorn::testing
