/*
 * Runs small programs against each other on a real core and checks who survives, what was returned
 * and how many instructions ran. A table drives most of it: a case loads up to two programs, calls
 * runBattle and compares the result, then pops the queues to see where the programs would have
 * gone on. The remaining tests pin the turn order under a one-instruction budget, the reset of an
 * earlier return, and full process queues. Loading has to come before runBattle, since load is
 * what gives a program its first process.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core.h"
#include "engine_test_support.h"

namespace {

using namespace engine_test;
using enum Opcode;

// Copies its own word one address ahead, so the next program counter finds the same instruction
// again and the program goes on moving until it is overwritten or the budget is spent.
const Instruction kImp = w(MOV, kDir, 0, kDir, 1, Modifier::I);
// Jumps to itself and writes nothing, so a program made of it can only be stopped by the budget.
const Instruction kLoop = w(JMP, kDir, 0, kDir, 0);
const Instruction kDies = w(DAT, kDir, 0, kDir, 0);

// A program's words and where they are loaded; no words: nothing is loaded
// and the program's queue stays empty.
struct Loaded {
  std::uint32_t start = 0;
  std::vector<Instruction> words;
};

// Programs and firstMover count from 0 here, while the case names count from 1. The expected
// result lists alive, returned, returnValue and executed in that order. A next entry left empty is
// not checked, as for a program that died and has nothing to pop.
struct BattleCase {
  const char* name;
  std::uint32_t coreSize;
  int programCount;
  int firstMover;
  std::array<Loaded, 2> programs;
  BattleResult expected;
  // Each program's next program counter afterwards, where it matters.
  std::array<std::optional<std::uint32_t>, 2> next{};
};

// Each imp moves one word per instruction: 80001 executions in all, the
// first mover's one more.
const BattleCase kCases[] = {
    {"two imps draw, program 1 first", 8000, 2, 0, {{{0, {kImp}}, {4000, {kImp}}}},
     {{true, true}, false, 0, 80001}, {40001 % 8000, (4000 + 40000) % 8000}},
    {"two imps draw, program 2 first", 8000, 2, 1, {{{0, {kImp}}, {4000, {kImp}}}},
     {{true, true}, false, 0, 80001}, {40000 % 8000, (4000 + 40001) % 8000}},
    {"dying on the first instruction", 8000, 2, 0, {{{0, {kDies}}, {100, {kImp}}}},
     {{false, true}, false, 0, 1}, {std::nullopt, 100}},
    {"the second mover can win", 8000, 2, 1, {{{0, {kImp}}, {100, {w(MOV, kImm, 0, kDir, 0), kDies}}}},
     {{true, false}, false, 0, 3}},
    {"RET in a match ends its program", 8000, 2, 0, {{{0, {w(RET, kImm, 9, kDir, 0)}}, {100, {kImp}}}},
     {{false, true}, true, 9, 1}},
    {"single run returning", 8000, 1, 0, {{{0, {w(RET, kImm, 7, kDir, 0)}}, {}}}, {{false, false}, true, 7, 1}},
    {"single run dying", 8000, 1, 0, {{{0, {w(JMP, kDir, 1, kDir, 0), kDies}}, {}}}, {{false, false}, false, 0, 2}},
    {"single run still going", 8000, 1, 0, {{{0, {kLoop}}, {}}}, {{true, false}, false, 0, 80001}},
    // DJN #80000 runs 80000 times, then RET is the 80001st execution.
    {"RET on the last budgeted instruction", 100000, 1, 0,
     {{{0, {w(DJN, kDir, 0, kImm, 80000), w(RET, kImm, 5, kDir, 0)}}, {}}}, {{false, false}, true, 5, 80001}},
    {"budget spent just before RET", 100000, 1, 0,
     {{{0, {w(DJN, kDir, 0, kImm, 80001), w(RET, kImm, 5, kDir, 0)}}, {}}}, {{true, false}, false, 0, 80001}},
    // Program 2 has no process: its turns are passed over at no cost.
    {"passed-over turns cost nothing", 8000, 2, 1, {{{0, {w(DJN, kDir, 0, kImm, 10), kDies}}, {}}},
     {{false, false}, false, 0, 11}},
    {"one program with a process runs alone", 8000, 2, 0, {{{}, {0, {kLoop}}}}, {{false, true}, false, 0, 80001}},
    {"no process at all", 8000, 2, 0, {{{}, {}}}, {{false, false}, false, 0, 0}},
};

TEST(BattleTest, EveryCase) {
  for (const BattleCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Core> core = makeCore(c.coreSize);
    for (int program = 0; program < 2; ++program) {
      const Loaded& loaded = c.programs[static_cast<std::size_t>(program)];
      // The check is needed because load queues a start address even for an empty program, which
      // would give the program a process after all.
      if (!loaded.words.empty()) {
        core->load(loaded.words, loaded.start, program);
      }
    }
    // No budget is passed, so the default of 80001 executions applies. In "the second mover can
    // win" program 2 spends its first turn on a harmless MOV, the imp moves, and program 2 then
    // dies on its DAT: three executions.
    const BattleResult result = core->runBattle(c.firstMover, c.programCount);
    EXPECT_EQ(result.alive, c.expected.alive);
    EXPECT_EQ(result.returned, c.expected.returned);
    EXPECT_EQ(result.returnValue, c.expected.returnValue);
    EXPECT_EQ(result.executed, c.expected.executed);
    EXPECT_EQ(core->returned(), c.expected.returned);
    for (int program = 0; program < 2; ++program) {
      const std::optional<std::uint32_t> next = c.next[static_cast<std::size_t>(program)];
      if (next) {
        // Popping removes the entry, so this has to follow every other check on the core.
        EXPECT_EQ(core->queue(program).pop(), *next) << "program " << program + 1;
      }
    }
  }
}

TEST(BattleTest, TheFirstMoverMovesFirst) {
  for (const int firstMover : {0, 1}) {
    SCOPED_TRACE(firstMover);
    const std::unique_ptr<Core> core = makeCore(8000);
    core->load(std::vector{w(JMP, kDir, 1, kDir, 0)}, 0, 0);
    core->load(std::vector{w(JMP, kDir, 1, kDir, 0)}, 100, 1);
    // With a budget of one only the first mover runs: its jump takes it from 0 to 1, or from 100
    // to 101, while the other program still waits at its start.
    EXPECT_EQ(core->runBattle(firstMover, 2, 1).executed, 1);
    EXPECT_EQ(core->queue(0).pop(), firstMover == 0 ? 1u : 0u);
    EXPECT_EQ(core->queue(1).pop(), firstMover == 1 ? 101u : 100u);
  }
}

TEST(BattleTest, ABattleStartsWithNoReturn) {
  const std::unique_ptr<Core> core = makeCore(8000);
  core->load(std::vector{w(RET, kImm, 44, kDir, 0)}, 0, 0);
  EXPECT_TRUE(core->runBattle(0, 1).returned);
  // The same core is used again without clearing; the reload replaces word 0 and the queue, but it
  // is the new battle that must drop the 44 returned before.
  core->load(std::vector{kDies}, 0, 0);
  const BattleResult result = core->runBattle(0, 1);
  EXPECT_FALSE(result.returned);
  EXPECT_EQ(result.returnValue, 0);
  EXPECT_FALSE(core->returned());
  EXPECT_EQ(core->returnValue(), 0);
}

TEST(BattleTest, SplittingProgramsFillTheirQueues) {
  // SPL $0 / JMP $-1: every SPL adds a process until 7999 wait.
  const std::unique_ptr<Core> core = makeCore(8000);
  // The jump sits at offset 1, and 1 + 7999 = 8000 wraps to offset 0, which is how -1 is written
  // in a core of 8000 words.
  const std::vector splitter{w(SPL, kDir, 0, kDir, 0), w(JMP, kDir, 7999, kDir, 0)};
  core->load(splitter, 0, 0);
  core->load(splitter, 4000, 1);
  const BattleResult result = core->runBattle(0, 2);
  EXPECT_EQ(result.survivors(), 2);
  // Both queues must stop at one below the capacity even though the splitting goes on, and neither
  // program may die of a full queue.
  EXPECT_EQ(core->queue(0).size(), ProcessQueue::kCapacity - 1);
  EXPECT_EQ(core->queue(1).size(), ProcessQueue::kCapacity - 1);
}

}  // namespace
