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

TEST_F(CoreTest, HugeCoresTrackTheirWrites) {
  Core core;
  core.setSize(Core::kTrackedCoreWords - 1);
  EXPECT_FALSE(core.tracksWrites());
  core.setSize(Core::kTrackedCoreWords);
  EXPECT_TRUE(core.tracksWrites());
  core.setSize(8000);
  EXPECT_FALSE(core.tracksWrites());
}

// Clearing a core that tracks its writes must find every word written: one
// step of each instruction that writes, reaching a word 100000 words away in
// a chunk of its own, through Core::step and through the battle loop.
TEST_F(CoreTest, ClearingAHugeCoreFindsEveryWrite) {
  using enum Opcode;
  constexpr std::uint32_t kSize = Core::kTrackedCoreWords + 1000;  // a partial last chunk
  constexpr std::uint32_t kFar = 100000;
  struct Case {
    const char* name;
    Instruction word;
  };
  const Case kCases[] = {
      {"A pre-decrement", w(DAT, kDec, kFar, kDir, 0)},   {"A post-increment", w(DAT, kInc, kFar, kDir, 0)},
      {"B pre-decrement", w(DAT, kDir, 0, kDec, kFar)},   {"B post-increment", w(DAT, kDir, 0, kInc, kFar)},
      {"MOV of a word", w(MOV, kDir, 0, kDir, kFar)},     {"MOV of a B-field", w(MOV, kImm, 5, kDir, kFar)},
      {"one-field ADD", w(ADD, kImm, 5, kDir, kFar)},     {"two-field SUB", w(SUB, kDir, 0, kDir, kFar)},
      {"two-field ADD", w(ADD, kDir, 0, kInd, kFar)},     {"DJN", w(DJN, kDir, 0, kDir, kFar)},
  };
  for (const std::uint32_t start : {0u, kSize - 1, 70000u}) {
    for (const bool loop : {false, true}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.name << " at " << start << (loop ? " in the loop" : ""));
        Core core;
        core.setSize(kSize);
        core.setWord(start, c.word);
        core.queues[0].push(start);
        if (loop) {
          core.runTurns(0, 1, 1);
        } else {
          core.step(0);
        }
        EXPECT_NE(core.word((start + kFar) % kSize), kEmptyInstruction);
        core.clear();
        for (std::uint32_t a = 0; a < kSize; ++a) {
          ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
        }
      }
    }
  }
}

TEST_F(CoreTest, ClearingAHugeCoreFindsLoadedAndSetWords) {
  constexpr std::uint32_t kSize = Core::kTrackedCoreWords + 1000;
  Core core;
  core.setSize(kSize);
  loadAddress = {kSize - 3, 0};
  core.loadProgram(image(500, 0), 0);
  core.setWord(90000, w(Opcode::SPL, kDir, 0, kDir, 0));
  core.clear();
  for (std::uint32_t a = 0; a < kSize; ++a) {
    ASSERT_EQ(core.word(a), kEmptyInstruction) << a;
  }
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
