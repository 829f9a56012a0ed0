// The image buffer. Large allocations are aligned to 2 MiB and offered to the kernel for huge
// pages: refilling a buffer of tens of megabytes for every image otherwise costs more in page
// faults than the checksum itself.
#include "core/image_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/run_context.h"
#include "platform/system.h"

namespace vorn {

bool ImageBuffer::Allocate(uint32_t capacity) { return Grow(capacity, 0); }

bool ImageBuffer::Grow(uint32_t capacity, uint32_t keep) {
  size_t bytes = static_cast<size_t>(capacity) + kImageBufferSlack;
  uint8_t* fresh = static_cast<uint8_t*>(AllocateLarge(bytes, useHugePages_));
  // A failed growth keeps the buffer it had, so that the images that fit it still can be read.
  if (fresh == nullptr) return false;
  if (keep > 0 && data_ != nullptr) std::memcpy(fresh, data_, keep < capacity_ ? keep : capacity_);
  Release();
  capacity_ = capacity;
  data_ = fresh;
  allocated_ = bytes;
  return true;
}

void ImageBuffer::TakeFrom(ImageBuffer& other) {
  if (&other == this) return;
  Release();
  data_ = other.data_;
  capacity_ = other.capacity_;
  allocated_ = other.allocated_;
  useHugePages_ = other.useHugePages_;
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.allocated_ = 0;
}

void ImageBuffer::Release() {
  FreeLarge(data_);
  data_ = nullptr;
  allocated_ = 0;
}

bool EnsureCapacity(RunContext& ctx, uint32_t n, uint32_t keep) {
  if (n <= ctx.imageBuffer.capacity() && ctx.imageBuffer.data() != nullptr) return true;
  // A buffer that could not grow stays as it was: this image is skipped, smaller ones go on.
  if (!ctx.imageBuffer.Grow(std::max(n, ctx.imageBuffer.capacity()), keep)) {
    std::fprintf(ctx.out, "Oops. No memory! Trying to shutdown\n");
    return false;
  }
  return true;
}

}  // namespace vorn
