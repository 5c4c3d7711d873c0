#include "core.h"

#include <gtest/gtest.h>


#include "emulator_state.h"
#include "engine_test_support.h"

namespace {

using namespace engine_test;

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override { resetEmulatorState(); }
  void TearDown() override { resetEmulatorState(); }

  // An image of `count` distinct words (JMP $i, $i) with the given number.
  static ProgramImage image(std::int32_t count, std::int32_t number) {
    ProgramImage result;
    result.number = number;
    result.count = count;
    for (std::int32_t i = 0; i < count; ++i) {
      result.words[static_cast<std::size_t>(i)] =
          w(Opcode::JMP, kDir, static_cast<std::uint32_t>(i), kDir, static_cast<std::uint32_t>(i));
    }
    return result;
  }

  static std::vector<std::uint32_t> drain(ProcessQueue& queue) {
    std::vector<std::uint32_t> entries;
    while (!queue.empty()) {
      entries.push_back(queue.pop());
    }
    return entries;
  }
};

TEST_F(CoreTest, SetSizeClearsEveryWordAndSetsTheQueueModulus) {
  Core core;
  EXPECT_FALSE(core.isSized());
  core.setSize(8000);
  EXPECT_TRUE(core.isSized());
  EXPECT_EQ(core.coreSize(), 8000u);
  EXPECT_EQ(activeCoreSize, 8000u);
  for (std::uint32_t a = 0; a < 8000; ++a) {
    ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
    ASSERT_EQ(core.word(a).high, 0x05000000u);
    ASSERT_EQ(core.word(a).low, 0u);
  }
}

TEST_F(CoreTest, ConstructionLeavesReturnAndScoresAtZero) {
  Core core;
  EXPECT_EQ(core.returnValue, 0);
  EXPECT_EQ(core.scores[0], 0);
  EXPECT_EQ(core.scores[1], 0);
  EXPECT_TRUE(core.queues[0].empty());
  EXPECT_EQ(core.queues[0].capacity(), Core::kQueueCapacity);
  EXPECT_EQ(core.queues[1].capacity(), Core::kQueueCapacity);
}

TEST_F(CoreTest, SizeZeroKeepsTheQueueModulus) {
  Core core;
  core.setSize(0);
  EXPECT_EQ(activeCoreSize, 1u);
  core.setSize(200);
  core.setSize(0);
  EXPECT_EQ(activeCoreSize, 200u);
  EXPECT_EQ(core.coreSize(), 0u);
}

TEST_F(CoreTest, ClearAndResizeRestoreTheEmptyInstruction) {
  Core core;
  core.setSize(300);
  core.setWord(0, Instruction{});
  core.setWord(299, w(Opcode::MOV, kDir, 0, kDir, 1));
  core.clear();
  EXPECT_EQ(core.word(0), kEmptyInstruction);
  EXPECT_EQ(core.word(299), kEmptyInstruction);

  core.setWord(7, Instruction{});
  core.setSize(100);
  EXPECT_EQ(core.coreSize(), 100u);
  EXPECT_EQ(activeCoreSize, 100u);
  for (std::uint32_t a = 0; a < 100; ++a) {
    ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
  }
}

TEST_F(CoreTest, LoadWrapsAtTheEndOfTheCore) {
  Core core;
  core.setSize(200);
  loadAddress = {195, 0};
  core.loadProgram(image(10, 0), 0);
  for (std::uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(core.word((195 + i) % 200), w(Opcode::JMP, kDir, i, kDir, i)) << i;
  }
  EXPECT_EQ(core.word(5), kEmptyInstruction);
  EXPECT_EQ(core.word(194), kEmptyInstruction);
  EXPECT_EQ(drain(core.queues[0]), std::vector<std::uint32_t>{195});
}

TEST_F(CoreTest, LoadAddressBeyondTheCoreIsReduced) {
  Core core;
  core.setSize(200);
  loadAddress = {205, 0};
  core.loadProgram(image(2, 0), 1);
  EXPECT_EQ(core.word(5), w(Opcode::JMP, kDir, 0, kDir, 0));
  EXPECT_EQ(core.word(6), w(Opcode::JMP, kDir, 1, kDir, 1));
  EXPECT_EQ(drain(core.queues[1]), std::vector<std::uint32_t>{5});
  EXPECT_TRUE(core.queues[0].empty());
}

TEST_F(CoreTest, TheImageNumberChoosesTheLoadAddress) {
  struct Case {
    std::int32_t number;
    std::int32_t queueIndex;
    std::uint32_t start;
  };
  constexpr Case kCases[] = {{0, 0, 30}, {0, 1, 30}, {1, 0, 150}, {1, 1, 150}, {7, 0, 150}, {-1, 1, 150}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "number " << c.number << " queue " << c.queueIndex);
    Core core;
    core.setSize(200);
    loadAddress = {30, 150};
    core.loadProgram(image(1, c.number), c.queueIndex);
    EXPECT_EQ(core.word(c.start), w(Opcode::JMP, kDir, 0, kDir, 0));
    EXPECT_EQ(drain(core.queues[static_cast<std::size_t>(c.queueIndex)]), std::vector<std::uint32_t>{c.start});
  }
}

TEST_F(CoreTest, WithoutPlacementEveryImageLoadsAtZero) {
  Core core;
  core.setSize(200);
  core.loadProgram(image(1, 1), 0);
  EXPECT_EQ(core.word(0), w(Opcode::JMP, kDir, 0, kDir, 0));
  EXPECT_EQ(drain(core.queues[0]), std::vector<std::uint32_t>{0});
}

TEST_F(CoreTest, EmptyImageStillResetsTheQueue) {
  Core core;
  core.setSize(200);
  loadAddress = {40, 0};
  core.queues[0].push(3);
  core.queues[0].push(4);
  core.loadProgram(image(0, 0), 0);
  for (std::uint32_t a = 0; a < 200; ++a) {
    ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
  }
  EXPECT_EQ(drain(core.queues[0]), std::vector<std::uint32_t>{40});
}

TEST_F(CoreTest, ReloadLeavesOnlyTheNewStart) {
  Core core;
  core.setSize(200);
  loadAddress = {10, 0};
  core.loadProgram(image(3, 0), 0);
  core.queues[0].push(60);
  core.queues[0].push(61);
  loadAddress = {20, 0};
  core.loadProgram(image(3, 0), 0);
  EXPECT_EQ(drain(core.queues[0]), std::vector<std::uint32_t>{20});
}

TEST_F(CoreTest, LaterImageOverwritesTheCommonWords) {
  Core core;
  core.setSize(200);
  loadAddress = {10, 12};
  core.loadProgram(image(5, 0), 0);
  ProgramImage second = image(2, 1);
  second.words[0] = w(Opcode::SPL, kDir, 9, kDir, 9);
  second.words[1] = w(Opcode::SPL, kDir, 8, kDir, 8);
  core.loadProgram(second, 1);
  EXPECT_EQ(core.word(11), w(Opcode::JMP, kDir, 1, kDir, 1));
  EXPECT_EQ(core.word(12), w(Opcode::SPL, kDir, 9, kDir, 9));
  EXPECT_EQ(core.word(13), w(Opcode::SPL, kDir, 8, kDir, 8));
  EXPECT_EQ(core.word(14), w(Opcode::JMP, kDir, 4, kDir, 4));
}

TEST_F(CoreTest, UnsizedCoreIgnoresClearAndLoad) {
  Core core;
  core.queues[0].push(0);
  core.queues[0].push(0);
  core.clear();
  core.loadProgram(image(3, 0), 0);
  EXPECT_EQ(drain(core.queues[0]), (std::vector<std::uint32_t>{0, 0}));
}

TEST_F(CoreTest, LargeCoreLoadsAtItsEnd) {
  Core core;
  core.setSize(1u << 25);
  loadAddress = {(1u << 25) - 1, 0};
  core.loadProgram(image(2, 0), 0);
  EXPECT_EQ(core.word((1u << 25) - 1), w(Opcode::JMP, kDir, 0, kDir, 0));
  EXPECT_EQ(core.word(0), w(Opcode::JMP, kDir, 1, kDir, 1));
  EXPECT_EQ(core.word(1), kEmptyInstruction);
  EXPECT_EQ(core.word(1u << 24), kEmptyInstruction);
}

TEST_F(CoreTest, AllocationFailureEndsTheProcess) {
  Core core;
  EXPECT_EXIT(
      {
        limitAddressSpaceToCurrentUse();
        core.setSize(1u << 27);
      },
      ::testing::ExitedWithCode(1), "^Error allocating memory for core.\n$");
}

}  // namespace
