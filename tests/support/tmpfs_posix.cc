// ScopedTmpfs: mount(2) on Linux.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "support/tmpfs.h"

namespace vorn::testing {

// Whether mount(2) succeeds sets mounted_. When it fails, for example when not run as root, the
// destructor and MakeReadOnly do nothing.
ScopedTmpfs::ScopedTmpfs(const std::string& nativeDir, const char* size) : dir_(nativeDir) {
  const std::string options = std::string("size=") + size;
  mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH unmounts lazily, so the mount goes away even if a test still holds a file open in
  // it.
  if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::MakeReadOnly() const {
  // MS_REMOUNT changes the flags of the existing mount, so the files already written stay in
  // place.
  return mounted_ && mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

void ScopedTmpfs::FillUp(const std::string& nativeFile) const {
  int fd = open(nativeFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  static const char kBlock[4096] = {};
  // Block sizes go 4096, 2048, …, 1. Each size is written until a write comes back short or fails,
  // so the last few free bytes are filled too.
  for (size_t size = sizeof kBlock; size > 0; size /= 2) {
    while (write(fd, kBlock, size) == static_cast<ssize_t>(size)) {
    }
  }
  close(fd);
}

}  // namespace vorn::testing
