// Files read whole on POSIX systems: with the system's own reads, and in batches through the
// kernel's submission ring.
#include "platform/reads_posix.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_ring_posix.h"
#include "platform/regular_file_posix.h"

namespace vorn {
namespace {

class RingReader : public BatchReader {
 public:
  RingReader(FolderAnchors& anchors, std::unique_ptr<FileRing> ring)
      : anchors_(anchors), ring_(std::move(ring)) {}
  void Read(BatchFile* files, size_t count) override {
    if (ring_ == nullptr) return;
    // paths keeps each resolved SysPath alive until ReadAll returns, because native[i].path points
    // into its string.
    std::vector<SysPath> paths(count);
    std::vector<NativeBatchFile> native(count);
    for (size_t i = 0; i < count; ++i) {
      paths[i] = anchors_.Resolve(files[i].path);
      native[i].dir = paths[i].dir;
      native[i].path = paths[i].path.c_str();
      native[i].into = files[i].into;
      native[i].capacity = files[i].capacity;
    }
    // After one failed batch the ring is dropped, so every later Read returns at once and leaves
    // its files untouched.
    if (!ring_->ReadAll(native.data(), count)) ring_.reset();  // no use for another batch
    for (size_t i = 0; i < count; ++i) {
      const NativeBatchFile& n = native[i];
      BatchFile& f = files[i];
      f.tried = n.tried;
      // A file counts as opened only when it was tried with error 0; for any other file, identity,
      // got and rest keep their previous values.
      f.opened = n.tried && n.error == 0;
      if (!f.opened) continue;
      f.identity = IdentityOf(n.st);
      f.got = n.got;
      // A descriptor still open passes to DescriptorInput, which closes it when destroyed.
      if (n.fd >= 0) f.rest = std::make_unique<DescriptorInput>(n.fd);
    }
  }

 private:
  FolderAnchors& anchors_;
  std::unique_ptr<FileRing> ring_;
};

}  // namespace

DescriptorInput::~DescriptorInput() { close(fd_); }

size_t DescriptorInput::Read(void* into, size_t size) {
  size_t done = 0;
  // Retries reads cut short by a signal and stops early only at end of file or on another error;
  // asking for 10 bytes with 4 left returns 4.
  while (done < size) {
    const ssize_t got = read(fd_, static_cast<char*>(into) + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

std::unique_ptr<BatchReader> OpenRingReader(FolderAnchors& anchors, size_t maxFiles) {
  std::unique_ptr<FileRing> ring = FileRing::Open(static_cast<unsigned>(maxFiles));
  if (ring == nullptr) return nullptr;
  return std::make_unique<RingReader>(anchors, std::move(ring));
}

}  // namespace vorn
