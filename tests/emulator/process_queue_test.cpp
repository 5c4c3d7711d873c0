/*
 * Checks that a ProcessQueue hands values back in the order they were pushed, each reduced by the
 * modulus given to the constructor. The ring has kCapacity slots and one of them stays free, so a
 * push onto a full queue is dropped. The tests follow head and tail as well as the popped values,
 * because the first push lands in slot 1 and a reset does not take the ring back there.
 */
#include "process_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

constexpr std::uint32_t kCapacity = ProcessQueue::kCapacity;

TEST(ProcessQueueTest, FirstPushGoesToSlotOne) {
  ProcessQueue queue(8000);
  EXPECT_TRUE(queue.empty());
  queue.push(42);
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.tail(), 1u);
  EXPECT_EQ(queue.slot(1), 42u);
  EXPECT_EQ(queue.pop(), 42u);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.head(), 1u);
}

TEST(ProcessQueueTest, OneSlotStaysFree) {
  ProcessQueue queue(8000);
  for (std::uint32_t i = 0; i < kCapacity - 1; ++i) {
    queue.push(i);
  }
  EXPECT_EQ(queue.size(), kCapacity - 1);
  // The loop made kCapacity - 1 pushes into slots 1 to kCapacity - 1, so the dropped push has to
  // leave the tail on the last slot.
  queue.push(7999);  // dropped
  EXPECT_EQ(queue.size(), kCapacity - 1);
  EXPECT_EQ(queue.tail(), kCapacity - 1);

  EXPECT_EQ(queue.pop(), 0u);
  queue.push(1234);  // fits again
  for (std::uint32_t i = 1; i < kCapacity - 1; ++i) {
    ASSERT_EQ(queue.pop(), i);
  }
  EXPECT_EQ(queue.pop(), 1234u);
  EXPECT_TRUE(queue.empty());
}

TEST(ProcessQueueTest, PopOnEmptyChangesNothing) {
  ProcessQueue queue(8000);
  queue.push(3);
  queue.pop();
  const std::uint32_t head = queue.head();
  const std::uint32_t tail = queue.tail();
  EXPECT_EQ(queue.pop(), 0u);
  EXPECT_EQ(queue.head(), head);
  EXPECT_EQ(queue.tail(), tail);
  EXPECT_TRUE(queue.empty());
}

TEST(ProcessQueueTest, PushesAreReducedByTheCoreSize) {
  struct Case {
    std::uint32_t modulus, pushed, stored;
  };
  // 0xFFFFFFFF is 4294967295; 21474836 * 200 is 4294967200, which leaves 95.
  constexpr Case kCases[] = {
      {200, 205, 5}, {200, 199, 199}, {200, 200, 0},  {200, 400, 0},
      {200, 401, 1}, {200, 0xFFFFFFFF, 95}, {1, 0, 0}, {1, 12345, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.pushed << " mod " << c.modulus);
    ProcessQueue queue(c.modulus);
    queue.push(c.pushed);
    EXPECT_EQ(queue.pop(), c.stored);
  }
}

TEST(ProcessQueueTest, ResetKeepsTheRingPosition) {
  ProcessQueue queue(8000);
  queue.push(1);
  queue.push(2);
  queue.push(3);
  queue.reset();
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.pop(), 0u);
  queue.push(9);
  // The first three pushes took slots 1 to 3, and reset emptied the queue without going back.
  EXPECT_EQ(queue.tail(), 4u);
  EXPECT_EQ(queue.pop(), 9u);
}

TEST(ProcessQueueTest, WrapsAtTheLastSlotInOrder) {
  // The modulus lies above the pushed values, so they come back unreduced.
  ProcessQueue queue(100000);
  std::deque<std::uint32_t> expected;
  // Three waiting at a time, well past the last slot twice.
  for (std::uint32_t value = 0; value < 2 * kCapacity + 10; ++value) {
    queue.push(value);
    expected.push_back(value);
    // Value v goes to slot v + 1: kCapacity - 2 takes the last slot, the next value slot 0.
    if (value == kCapacity - 2) {
      EXPECT_EQ(queue.tail(), kCapacity - 1);
    }
    if (value == kCapacity - 1) {
      EXPECT_EQ(queue.tail(), 0u);
    }
    if (expected.size() == 3) {
      ASSERT_EQ(queue.pop(), expected.front());
      expected.pop_front();
    }
  }
  while (!expected.empty()) {
    EXPECT_EQ(queue.pop(), expected.front());
    expected.pop_front();
  }
  EXPECT_TRUE(queue.empty());
}

}  // namespace
