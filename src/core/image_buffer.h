// The one buffer that holds the image being examined. Its allocation always runs 0x10000 bytes
// past its capacity; it is replaced by a larger one when needed and never shrinks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn {

struct RunContext;

inline constexpr uint32_t kInitialImageCapacity = 0x200010;
inline constexpr uint32_t kImageBufferSlack = 0x10000;

class ImageBuffer {
 public:
  ImageBuffer() = default;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;
  ~ImageBuffer() { Release(); }
  // Hands the allocation over (the fuzz targets keep one from run to run); other is left empty.
  void TakeFrom(ImageBuffer& other);

  // Allocates capacity + slack bytes, dropping what was held. Returns false when the
  // allocation failed; the buffer then stays as it was (no data at all the first time).
  bool Allocate(uint32_t capacity);
  // Like Allocate, but keeps the first keep bytes of the old data (used while joining parts).
  bool Grow(uint32_t capacity, uint32_t keep);
  void Release();
  // Whether large allocations ask the system for huge pages (the default); for measurements.
  void UseHugePages(bool use) { useHugePages_ = use; }

  uint8_t* data() const { return data_; }
  uint32_t capacity() const { return capacity_; }
  size_t allocatedBytes() const { return allocated_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  size_t allocated_ = 0;
  bool useHugePages_ = true;
};

// Makes the image buffer able to take n bytes; the buffer only grows. A grown buffer keeps the
// first `keep` bytes of the old one. Returns whether it holds data afterwards (false after a
// failed allocation, which has been reported).
bool EnsureCapacity(RunContext& ctx, uint32_t n, uint32_t keep = 0);

}  // namespace vorn
