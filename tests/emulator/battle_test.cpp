#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core.h"
#include "emulator_state.h"
#include "engine_test_support.h"

namespace {

using namespace engine_test;
using enum Opcode;

const Instruction kImp = w(MOV, kDir, 0, kDir, 1, Modifier::I);

class BattleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEmulatorState();
    core_.setSize(8000);
  }
  void TearDown() override { resetEmulatorState(); }

  // Puts `program` at `start` and makes it the only process of `queue`.
  void load(std::size_t queue, std::uint32_t start, const std::vector<Instruction>& program) {
    for (std::size_t i = 0; i < program.size(); ++i) {
      core_.setWord((start + static_cast<std::uint32_t>(i)) % core_.coreSize(), program[i]);
    }
    core_.queues[queue].reset();
    core_.queues[queue].push(start);
  }

  struct Outcome {
    std::int32_t cycles;
    std::string out;
  };
  Outcome battle(std::int32_t first, std::int32_t programCount) {
    ::testing::internal::CaptureStdout();
    const std::int32_t cycles = core_.runBattle(first, programCount);
    return {cycles, ::testing::internal::GetCapturedStdout()};
  }

  Core core_;
};

const std::string kDrawBetweenBoth = "The match was a draw between Program #1\n   and Program #2.\n";

TEST_F(BattleTest, DrawSpendsTheWholeBudgetAndTheFirstMoverGetsOneMore) {
  for (std::int32_t round : {0, 1, 2}) {
    SCOPED_TRACE(round);
    core_.clear();
    load(0, 0, {kImp});
    load(1, 4000, {kImp});
    const Outcome outcome = battle(round, 2);
    EXPECT_EQ(outcome.out, kDrawBetweenBoth);
    EXPECT_EQ(outcome.cycles, 80000);
    // Each imp moves one word per instruction: 80001 executions in all.
    const std::uint32_t firstMover = round % 2 == 0 ? 0 : 1;
    const std::uint32_t moves0 = firstMover == 0 ? 40001 : 40000;
    const std::uint32_t moves1 = 80001 - moves0;
    EXPECT_EQ(core_.queues[0].pop(), moves0 % 8000);
    EXPECT_EQ(core_.queues[1].pop(), (4000 + moves1) % 8000);
  }
  EXPECT_EQ(core_.scores[0], 3);
  EXPECT_EQ(core_.scores[1], 3);
}

TEST_F(BattleTest, TheRoundChoosesWhoMovesFirst) {
  for (std::int32_t round : {0, 1, 2, 3}) {
    SCOPED_TRACE(round);
    core_.clear();
    load(0, 0, {w(JMP, kDir, 1, kDir, 0)});
    load(1, 100, {w(JMP, kDir, 1, kDir, 0)});
    core_.runTurns(round, 2, 1);
    EXPECT_EQ(core_.queues[0].pop(), round % 2 == 0 ? 1u : 0u);
    EXPECT_EQ(core_.queues[1].pop(), round % 2 == 1 ? 101u : 100u);
  }
}

TEST_F(BattleTest, ProgramDyingOnItsFirstInstructionLoses) {
  load(0, 0, {w(DAT, kDir, 0, kDir, 0)});
  load(1, 100, {kImp});
  const Outcome outcome = battle(0, 2);
  EXPECT_EQ(outcome.out, "Program #2 has won the match!\n");
  EXPECT_EQ(outcome.cycles, 0);
  EXPECT_EQ(core_.queues[1].pop(), 100u);  // it never moved
  EXPECT_EQ(core_.scores[0], 0);
  EXPECT_EQ(core_.scores[1], 3);
}

TEST_F(BattleTest, TheSecondMoverCanWin) {
  load(0, 0, {kImp});
  load(1, 100, {w(MOV, kImm, 0, kDir, 0), w(DAT, kDir, 0, kDir, 0)});
  const Outcome outcome = battle(1, 2);
  EXPECT_EQ(outcome.out, "Program #1 has won the match!\n");
  EXPECT_EQ(outcome.cycles, 2);
  EXPECT_EQ(core_.scores[0], 3);
  EXPECT_EQ(core_.scores[1], 0);
}

TEST_F(BattleTest, ReturnInAMatchEndsItsProgramSilently) {
  load(0, 0, {w(RET, kImm, 9, kDir, 0)});
  load(1, 100, {kImp});
  const Outcome outcome = battle(0, 2);
  EXPECT_EQ(outcome.out, "Program #2 has won the match!\n");
  EXPECT_TRUE(core_.returned);
  EXPECT_EQ(core_.returnValue, 9);
}

TEST_F(BattleTest, SingleRunReturnWritesTheResult) {
  load(0, 0, {w(RET, kImm, 7, kDir, 0)});
  const Outcome outcome = battle(0, 1);
  EXPECT_EQ(outcome.out, "Result is: 7\n");
  EXPECT_EQ(outcome.cycles, 0);
  EXPECT_EQ(core_.scores[0], 0);
}

TEST_F(BattleTest, SingleRunThatDiesWritesNothing) {
  load(0, 0, {w(JMP, kDir, 1, kDir, 0), w(DAT, kDir, 0, kDir, 0)});
  const Outcome outcome = battle(0, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.cycles, 1);
  EXPECT_FALSE(core_.returned);
  EXPECT_EQ(core_.scores[0], 0);
}

TEST_F(BattleTest, SingleRunStillGoingIsADraw) {
  core_.scores = {5, 6};
  load(0, 0, {w(JMP, kDir, 0, kDir, 0)});
  const Outcome outcome = battle(0, 1);
  EXPECT_EQ(outcome.out, "The match was a draw.\n");
  EXPECT_EQ(outcome.cycles, 80000);
  EXPECT_EQ(core_.scores[0], 5);
  EXPECT_EQ(core_.scores[1], 6);
}

TEST_F(BattleTest, ReturnOnTheLastBudgetedInstructionIsReported) {
  // DJN #80000 runs 80000 times, then RET is the 80001st execution.
  core_.setSize(100000);
  load(0, 0, {w(DJN, kDir, 0, kImm, 80000), w(RET, kImm, 5, kDir, 0)});
  const Outcome outcome = battle(0, 1);
  EXPECT_EQ(outcome.out, "Result is: 5\n");
  EXPECT_EQ(outcome.cycles, 80000);

  // One more DJN and the budget runs out first.
  core_.clear();
  load(0, 0, {w(DJN, kDir, 0, kImm, 80001), w(RET, kImm, 5, kDir, 0)});
  EXPECT_EQ(battle(0, 1).out, "The match was a draw.\n");
  EXPECT_FALSE(core_.returned);
  EXPECT_EQ(core_.returnValue, 0);
}

TEST_F(BattleTest, PassedOverTurnsCostNothing) {
  // Two programs counted, but queue 1 has no process: program 1 runs ten DJNs
  // and a DAT, 11 executions, while every turn of queue 1 is passed over.
  load(0, 0, {w(DJN, kDir, 0, kImm, 10), w(DAT, kDir, 0, kDir, 0)});
  const Outcome outcome = battle(1, 2);
  EXPECT_EQ(outcome.cycles, 80000 - (80001 - 11));
  EXPECT_EQ(outcome.out, "");  // neither has a process left to name
  EXPECT_EQ(core_.scores[0], 0);
  EXPECT_EQ(core_.scores[1], 0);
}

TEST_F(BattleTest, DrawListsOnlyProgramsStillAlive) {
  load(1, 0, {w(JMP, kDir, 0, kDir, 0)});
  const Outcome outcome = battle(0, 2);
  EXPECT_EQ(outcome.out, "The match was a draw between Program #2.\n");
  EXPECT_EQ(outcome.cycles, 80000);
  EXPECT_EQ(core_.scores[0], 0);
  EXPECT_EQ(core_.scores[1], 1);
}

TEST_F(BattleTest, ARunStartsWithNoReturn) {
  core_.returned = true;
  core_.returnValue = 44;
  load(0, 0, {w(DAT, kDir, 0, kDir, 0)});
  battle(0, 1);
  EXPECT_FALSE(core_.returned);
  EXPECT_EQ(core_.returnValue, 0);
}

TEST_F(BattleTest, SplittingProgramsFillTheirQueues) {
  // SPL $0 / JMP $-1: every SPL adds a process until 7999 wait.
  load(0, 0, {w(SPL, kDir, 0, kDir, 0), w(JMP, kDir, 7999, kDir, 0)});
  load(1, 4000, {w(SPL, kDir, 0, kDir, 0), w(JMP, kDir, 7999, kDir, 0)});
  const Outcome outcome = battle(0, 2);
  EXPECT_EQ(outcome.out, kDrawBetweenBoth);
  std::size_t waiting = 0;
  while (!core_.queues[0].empty()) {
    core_.queues[0].pop();
    ++waiting;
  }
  EXPECT_EQ(waiting, 7999u);
}

}  // namespace
