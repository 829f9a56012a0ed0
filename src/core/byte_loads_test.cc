// The byte loads: each width in each order, from an address of any alignment.
#include "core/byte_loads.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(ByteLoads, EachWidthReadsItsBytesInTheStatedOrder) {
  const uint8_t bytes[] = {0xAA, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const uint8_t* odd = bytes + 1;  // not aligned for any of the widths
  EXPECT_EQ(LoadLe16(odd), 0x2301u);
  EXPECT_EQ(LoadBe16(odd), 0x0123u);
  EXPECT_EQ(LoadLe32(odd), 0x67452301u);
  EXPECT_EQ(LoadBe32(odd), 0x01234567u);
  EXPECT_EQ(LoadLe64(odd), 0xEFCDAB8967452301u);
  EXPECT_EQ(LoadBe64(odd), 0x0123456789ABCDEFu);
}

}  // namespace
}  // namespace vorn
