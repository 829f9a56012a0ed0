// The image buffer survives a failed growth: the address space is limited for a moment, which
// POSIX systems allow a process to do to itself.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include "core/image_buffer.h"
#include "support/test_context.h"

namespace vorn {
namespace {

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
  // qemu-user takes the limit without enforcing it, as it would bind the emulator itself.
  const size_t probeSize = size_t{3} << 30;
  void* probe =
      mmap(nullptr, probeSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe != MAP_FAILED) {
    munmap(probe, probeSize);
    setrlimit(RLIMIT_AS, &saved);
    GTEST_SKIP() << "the address-space limit is not enforced here (an emulator)";
  }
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
