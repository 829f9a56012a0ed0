// The image buffer only grows, keeps its slack, and survives a failed growth.
#include "core/image_buffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>

#include "support/test_context.h"
#include "walk/walk.h"

namespace vorn {
namespace {

TEST(EnsureCapacity, GrowsOnlyWhenAskedForMoreAndKeepsWhatItIsTold) {
  testing::TestContext t;
  ASSERT_TRUE(t->imageBuffer.Allocate(kInitialImageCapacity));
  EXPECT_EQ(t->imageBuffer.allocatedBytes(), size_t{kInitialImageCapacity} + kImageBufferSlack);
  uint8_t* before = t->imageBuffer.data();
  EXPECT_TRUE(EnsureCapacity(t.ctx(), kInitialImageCapacity));
  EXPECT_TRUE(EnsureCapacity(t.ctx(), 65536));
  EXPECT_EQ(t->imageBuffer.data(), before);
  EXPECT_EQ(t->imageBuffer.capacity(), kInitialImageCapacity);

  std::memcpy(t->imageBuffer.data(), "JOINED", 6);
  ASSERT_TRUE(EnsureCapacity(t.ctx(), kInitialImageCapacity + 1, 6));
  EXPECT_EQ(t->imageBuffer.capacity(), kInitialImageCapacity + 1);
  EXPECT_EQ(t->imageBuffer.allocatedBytes(), size_t{kInitialImageCapacity} + 1 + kImageBufferSlack);
  EXPECT_EQ(std::memcmp(t->imageBuffer.data(), "JOINED", 6), 0);
  EXPECT_EQ(t.out(), "");
}

TEST(EnsureCapacity, AFailedGrowthKeepsTheBufferItHad) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer needs more address space than this test leaves";
#endif
  testing::TestContext t;
  ASSERT_TRUE(t->imageBuffer.Allocate(65536));
  uint8_t* before = t->imageBuffer.data();
  // Limit the address space for a moment so that 4 GiB cannot be had.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  struct rlimit limit = {size_t{1} << 31, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const bool grew = EnsureCapacity(t.ctx(), 0xFFFFFFFFu);
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_FALSE(grew);
  EXPECT_EQ(t.out(), "Oops. No memory! Trying to shutdown\n");
  EXPECT_EQ(t->imageBuffer.data(), before);
  EXPECT_EQ(t->imageBuffer.capacity(), 65536u);
  EXPECT_TRUE(EnsureCapacity(t.ctx(), 65536));
}

}  // namespace
}  // namespace vorn
