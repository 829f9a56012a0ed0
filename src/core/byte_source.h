// Bytes read by position, from an open file or from memory: what the archive readers read an
// archive through, so that they need neither the platform nor a file of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn {

class Platform;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The length in bytes, as it was when the source was made.
  virtual uint64_t Size() const = 0;
  // Reads up to size bytes from offset into into and returns how many arrived: fewer only at
  // the end of the bytes or on a read error, none from an offset at or past the end.
  virtual size_t ReadAt(uint64_t offset, void* into, size_t size) = 0;
};

// Bytes held by the caller, not copied; they must outlive the source.
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  explicit MemoryByteSource(const std::string& bytes)
      : MemoryByteSource(bytes.data(), bytes.size()) {}
  explicit MemoryByteSource(std::string&&) = delete;  // the bytes would not outlive the source

  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* into, size_t size) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// The step at which a file could not be made a source.
enum class FileSourceError {
  kNone,
  kCannotOpen,  // the platform's OpenFile for binary reading failed
  kCannotSeek,  // seeking to its end failed
  kNoSize,      // the position at its end could not be told
};

// A file opened through the platform for binary reading, its length taken by seeking to its end;
// positions are 64-bit. The file stays open until the source is destroyed. nullptr, with *error
// set where error is not null, when a step fails.
std::unique_ptr<ByteSource> OpenFileSource(Platform& platform, const std::string& path,
                                           FileSourceError* error = nullptr);

}  // namespace vorn
