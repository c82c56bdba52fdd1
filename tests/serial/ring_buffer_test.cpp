#include "serial/ring_buffer.h"

#include <gtest/gtest.h>

namespace zentrek {
namespace {

TEST(RingBuffer, HoldsAtMost4095BytesAndDropsTheNext) {
  ring_buffer ring;
  for (int i = 0; i < 4095; ++i) ASSERT_TRUE(ring.push(static_cast<uint8_t>(i)));
  EXPECT_FALSE(ring.push(0xEE));  // full: dropped
  EXPECT_EQ(ring.size(), 4095u);
  EXPECT_EQ(ring.pop(), 0);       // the oldest comes out first
  EXPECT_TRUE(ring.push(0xAB));   // one slot free again
  for (int i = 1; i < 4095; ++i) ASSERT_EQ(ring.pop(), i & 0xFF);
  EXPECT_EQ(ring.pop(), 0xAB);
  EXPECT_EQ(ring.pop(), -1);
}

TEST(RingBuffer, EmptyGivesMinusOne) {
  ring_buffer ring;
  EXPECT_TRUE(ring.empty());
  EXPECT_EQ(ring.pop(), -1);
  ring.push(0);
  EXPECT_EQ(ring.pop(), 0);  // a zero byte is a byte, not "none"
  EXPECT_EQ(ring.pop(), -1);
}

}  // namespace
}  // namespace zentrek
