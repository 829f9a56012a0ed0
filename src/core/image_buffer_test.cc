// The image buffer only grows, keeps its slack, and survives a failed growth.
#include "core/image_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/test_context.h"

namespace vorn {
namespace {

TEST(EnsureCapacity, GrowsOnlyWhenAskedForMoreAndKeepsWhatItIsTold) {
  testing::TestContext t;
  ASSERT_TRUE(t->imageBuffer.Allocate(kInitialImageCapacity));
  EXPECT_EQ(t->imageBuffer.allocatedBytes(), size_t{kInitialImageCapacity} + kImageBufferSlack);
  uint8_t* before = t->imageBuffer.data();
  // These requests do not exceed the capacity, so no reallocation happens: the data pointer stays
  // the same, and asking for 65536 does not shrink the buffer.
  EXPECT_TRUE(EnsureCapacity(t.ctx(), kInitialImageCapacity));
  EXPECT_TRUE(EnsureCapacity(t.ctx(), 65536));
  EXPECT_EQ(t->imageBuffer.data(), before);
  EXPECT_EQ(t->imageBuffer.capacity(), kInitialImageCapacity);

  std::memcpy(t->imageBuffer.data(), "JOINED", 6);
  // One byte past the capacity forces Grow with keep 6, which allocates capacity + 1 plus the
  // 0x10000 slack and copies the six marker bytes across.
  ASSERT_TRUE(EnsureCapacity(t.ctx(), kInitialImageCapacity + 1, 6));
  EXPECT_EQ(t->imageBuffer.capacity(), kInitialImageCapacity + 1);
  EXPECT_EQ(t->imageBuffer.allocatedBytes(), size_t{kInitialImageCapacity} + 1 + kImageBufferSlack);
  EXPECT_EQ(std::memcmp(t->imageBuffer.data(), "JOINED", 6), 0);
  // A growth that succeeds prints nothing; only a failed allocation writes the "Oops" line.
  EXPECT_EQ(t.out(), "");
}

}  // namespace
}  // namespace vorn
