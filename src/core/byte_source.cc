// The two byte sources: bytes in memory, and a file read through stdio with 64-bit positions.
#include "core/byte_source.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/system.h"

namespace vorn {

size_t MemoryByteSource::ReadAt(uint64_t offset, void* into, size_t size) {
  if (offset >= size_) return 0;
  const size_t left = size_ - static_cast<size_t>(offset);
  const size_t n = size < left ? size : left;
  if (n > 0) std::memcpy(into, data_ + offset, n);
  return n;
}

namespace {

// Reads in order need no seek: the stream's own position is kept, so a reader that walks a file
// from front to back costs one read call per buffer, as plain stdio reads do.
class FileByteSource final : public ByteSource {
 public:
  FileByteSource(std::FILE* file, uint64_t size) : file_(file), size_(size) {}
  ~FileByteSource() override { std::fclose(file_); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  uint64_t Size() const override { return size_; }

  size_t ReadAt(uint64_t offset, void* into, size_t size) override {
    if (size == 0 || offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    const int64_t at = static_cast<int64_t>(offset);
    if (at != position_ && !SeekFile(file_, at, SEEK_SET)) {
      position_ = kUnknown;
      return 0;
    }
    const size_t got = std::fread(into, 1, size, file_);
    // A short read leaves the end-of-file or error flag set; the next read seeks, which clears
    // the one and tries afresh after the other.
    position_ = got == size ? at + static_cast<int64_t>(got) : kUnknown;
    return got;
  }

 private:
  static constexpr int64_t kUnknown = -1;
  std::FILE* file_;
  uint64_t size_;
  int64_t position_ = kUnknown;  // where the stream stands, when known
};

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(Platform& platform, const std::string& path,
                                           FileSourceError* error) {
  FileSourceError ignored;
  if (error == nullptr) error = &ignored;
  std::FILE* file = platform.OpenFile(path, "rb");
  if (file == nullptr) {
    *error = FileSourceError::kCannotOpen;
    return nullptr;
  }
  int64_t size = -1;
  if (!SeekFile(file, 0, SEEK_END)) {
    *error = FileSourceError::kCannotSeek;
  } else if ((size = TellFile(file)) < 0) {
    *error = FileSourceError::kNoSize;
  } else {
    *error = FileSourceError::kNone;
    return std::make_unique<FileByteSource>(file, static_cast<uint64_t>(size));
  }
  std::fclose(file);
  return nullptr;
}

}  // namespace vorn
