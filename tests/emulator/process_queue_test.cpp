#include "process_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "emulator_state.h"
#include "engine_test_support.h"

namespace {

using engine_test::limitAddressSpaceToCurrentUse;

class ProcessQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEmulatorState();
    activeCoreSize = 8000;
  }
  void TearDown() override { resetEmulatorState(); }
};

TEST_F(ProcessQueueTest, FirstPushGoesToSlotOne) {
  ProcessQueue queue(8000);
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.full());
  queue.push(42);
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.tail(), 1u);
  EXPECT_EQ(queue.slot(1), 42u);
  EXPECT_EQ(queue.pop(), 42u);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.head(), 1u);
}

TEST_F(ProcessQueueTest, OneSlotStaysFree) {
  ProcessQueue queue(8000);
  for (std::uint32_t i = 0; i < 7999; ++i) {
    queue.push(i);
  }
  EXPECT_FALSE(queue.full());
  queue.push(7999);
  EXPECT_TRUE(queue.full());
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.tail(), 7999u);

  EXPECT_EQ(queue.pop(), 0u);
  EXPECT_FALSE(queue.full());
  for (std::uint32_t i = 1; i < 7999; ++i) {
    ASSERT_EQ(queue.pop(), i);
  }
  EXPECT_TRUE(queue.empty());
}

TEST_F(ProcessQueueTest, PopOnEmptyChangesNothing) {
  ProcessQueue queue(8000);
  queue.push(3);
  queue.pop();
  const std::uint32_t head = queue.head();
  const std::uint32_t tail = queue.tail();
  EXPECT_EQ(queue.pop(), 0u);
  EXPECT_EQ(queue.head(), head);
  EXPECT_EQ(queue.tail(), tail);
  EXPECT_FALSE(queue.full());
  EXPECT_TRUE(queue.empty());
}

TEST_F(ProcessQueueTest, PushesAreReducedByTheActiveCoreSize) {
  struct Case {
    std::uint32_t modulus, pushed, stored;
  };
  constexpr Case kCases[] = {
      {200, 205, 5},     {200, 199, 199},  {200, 200, 0},       {200, 400, 0},
      {200, 401, 1},     {200, 0xFFFFFFFF, 95}, {1, 0, 0},      {1, 12345, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.pushed << " mod " << c.modulus);
    activeCoreSize = c.modulus;
    ProcessQueue queue(8000);
    queue.push(c.pushed);
    EXPECT_EQ(queue.pop(), c.stored);
  }
}

TEST_F(ProcessQueueTest, FreshProcessStoresZero) {
  resetEmulatorState();
  ProcessQueue queue(8000);
  queue.push(5);
  queue.push(7999);
  EXPECT_EQ(queue.pop(), 0u);
  EXPECT_EQ(queue.pop(), 0u);
}

TEST_F(ProcessQueueTest, ResetKeepsTheRingPosition) {
  ProcessQueue queue(8000);
  queue.push(1);
  queue.push(2);
  queue.push(3);
  queue.reset();
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.full());
  EXPECT_EQ(queue.pop(), 0u);
  queue.push(9);
  EXPECT_EQ(queue.tail(), 4u);
  EXPECT_EQ(queue.pop(), 9u);
}

TEST_F(ProcessQueueTest, ResetClearsFull) {
  ProcessQueue queue(3);
  queue.push(1);
  queue.push(2);
  queue.push(3);
  EXPECT_TRUE(queue.full());
  queue.reset();
  EXPECT_FALSE(queue.full());
  EXPECT_TRUE(queue.empty());
}

TEST_F(ProcessQueueTest, WrapsAtTheLastSlotInOrder) {
  ProcessQueue queue(4);
  std::deque<std::uint32_t> expected;
  std::vector<std::uint32_t> tails;
  for (std::uint32_t value = 100; value < 120; ++value) {
    queue.push(value);
    expected.push_back(value);
    tails.push_back(queue.tail());
    if (expected.size() == 3) {
      EXPECT_EQ(queue.pop(), expected.front());
      expected.pop_front();
    }
  }
  EXPECT_FALSE(queue.full());
  while (!expected.empty()) {
    EXPECT_EQ(queue.pop(), expected.front());
    expected.pop_front();
  }
  EXPECT_TRUE(queue.empty());
  const std::vector<std::uint32_t> firstTails(tails.begin(), tails.begin() + 6);
  EXPECT_EQ(firstTails, (std::vector<std::uint32_t>{1, 2, 3, 0, 1, 2}));
}

TEST_F(ProcessQueueTest, AllocationFailureEndsTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports its own failure";
#endif
  EXPECT_EXIT(
      {
        limitAddressSpaceToCurrentUse();
        ProcessQueue queue(1u << 30);
      },
      ::testing::ExitedWithCode(1), "^Error allocating memory for queue\n$");
}

}  // namespace
