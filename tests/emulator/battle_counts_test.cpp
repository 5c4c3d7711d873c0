// A counted battle (Core::runCountedBattle) against the same battle observed
// step by step through the plain step: the same outcome and core, and the
// same marks and counts, which the observer takes from each step's record.
// Random cores of both rule sets, stretches that cross the loop's chunks,
// queues at their limit, a core that tracks its writes, and fields out of
// range, which the counted battle plays step by step.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "battle_counts.h"
#include "core.h"
#include "engine_test_support.h"

namespace {

using Random = std::mt19937;

std::uint32_t below(Random& random, std::uint32_t bound) {
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
}

// A word of any opcode, modifier and mode, the rule set's named opcodes
// more often; fields mostly residues, often near 0 or the core's end, and
// with anyField sometimes any 25-bit value.
Instruction randomWord(Random& random, Rules rules, std::uint32_t coreSize, bool anyField) {
  const std::uint32_t named = rules == Rules::icws94 ? 19 : 15;
  const std::uint32_t opcode = below(random, 8) == 0 ? below(random, 32) : below(random, named);
  const auto field = [&] {
    switch (below(random, 8)) {
      case 0:
        return anyField ? below(random, layout::kFieldLimit) : below(random, coreSize);
      case 1:
      case 2:
        return coreSize - 1 - below(random, std::min<std::uint32_t>(coreSize, 4));
      case 3:
        return below(random, std::min<std::uint32_t>(coreSize, 4));
      default:
        return below(random, coreSize);
    }
  };
  return makeInstruction(static_cast<Opcode>(opcode), static_cast<Modifier>(below(random, 8)),
                         static_cast<AddressMode>(below(random, 8)), field(), static_cast<AddressMode>(below(random, 8)),
                         field());
}

// The same battle through the plain step, observed, and what each program
// did as the observer counts it from the steps' records: the distinct
// addresses it executed and wrote, and the processes its steps added and
// the most it had after a step that added one (a program counts as
// starting with one).
BattleResult observedBattle(Core& core, int firstMover, int programCount, std::int32_t budget,
                            BattleCounts& observed) {
  std::array<std::vector<bool>, 2> executed{std::vector<bool>(core.coreSize()), std::vector<bool>(core.coreSize())};
  std::array<std::vector<bool>, 2> written = executed;
  std::array<std::uint32_t, 2> processes{core.queue(0).size(), core.queue(1).size()};
  observed = {};
  const BattleResult result = core.runObserved(firstMover, programCount, budget, [&](int program, const StepRecord& record) {
    const auto p = static_cast<std::size_t>(program);
    ProgramCounts& counts = observed[p];
    if (!executed[p][record.pc]) {
      executed[p][record.pc] = true;
      ++counts.executed;
    }
    for (std::size_t i = 0; i < record.writeCount; ++i) {
      if (!written[p][record.writes[i]]) {
        written[p][record.writes[i]] = true;
        ++counts.written;
      }
    }
    const std::uint32_t now = core.queue(program).size();
    if (now > processes[p]) {
      counts.created += now - processes[p];
      counts.most = std::max(counts.most, now);
    }
    processes[p] = now;
  });
  return result;
}

void expectSameCounts(const BattleCounts& counted, const BattleCounts& observed) {
  for (std::size_t program = 0; program < 2; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    ASSERT_EQ(counted[program].executed, observed[program].executed);
    ASSERT_EQ(counted[program].written, observed[program].written);
    ASSERT_EQ(counted[program].created, observed[program].created);
    ASSERT_EQ(counted[program].most, observed[program].most);
  }
}

void expectSameCores(const Core& counted, const Core& observed) {
  for (int program = 0; program < 2; ++program) {
    ASSERT_EQ(counted.queue(program).entries(), observed.queue(program).entries()) << "queue " << program;
  }
  ASSERT_EQ(counted.returned(), observed.returned());
  ASSERT_EQ(counted.returnValue(), observed.returnValue());
  for (std::uint32_t address = 0; address < counted.coreSize(); ++address) {
    ASSERT_EQ(counted.word(address), observed.word(address)) << "address " << address;
  }
}

struct Shape {
  const char* name;
  Rules rules;
  std::uint32_t coreSize;
  std::uint32_t maxProcesses;  // under the '94 rules
  std::uint32_t startProcesses;  // each program's at the start, at most
  bool anyField;  // fields of any value now and then (Zunak's rules)
  int trials;
};

// Each stretch is counted apart, from where the last one left the cores;
// the long stretches reach past a chunk of the loop.
TEST(BattleCountsTest, TheCountedLoopAgreesWithTheObservedStepOnRandomCores) {
  const Shape kShapes[] = {
      {"'94, tiny", Rules::icws94, 7, 3, 1, false, 40},
      {"'94, usual", Rules::icws94, 8000, 64, 1, false, 30},
      {"'94, queues at their limit", Rules::icws94, 200, 8, 8, false, 40},
      {"'94, crowded", Rules::icws94, 800, 8000, 400, false, 10},
      {"Zunak's, small", Rules::zunak, 64, 0, 1, false, 40},
      {"Zunak's, usual", Rules::zunak, 8000, 0, 30, false, 30},
      {"Zunak's, full queues", Rules::zunak, 200, 0, ProcessQueue::kMostEntries, false, 10},
      {"Zunak's, fields out of range", Rules::zunak, 100, 0, 4, true, 30},
      {"Zunak's, huge and tracked", Rules::zunak, Core::kTrackedCoreWords, 0, 10, false, 4},
  };
  Random random(20270103);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    for (int trial = 0; trial < shape.trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      std::array<std::unique_ptr<Core>, 2> cores{Core::create(shape.coreSize, shape.rules, shape.maxProcesses),
                                                   Core::create(shape.coreSize, shape.rules, shape.maxProcesses)};
      ASSERT_TRUE(cores[0] && cores[1]);
      std::array<std::array<std::uint32_t, 16>, 2> cells{};
      std::array<std::array<std::uint32_t, 2>, 2> results{};
      if (shape.rules == Rules::icws94) {
        for (std::size_t c = 0; c < 2; ++c) {
          for (int program = 0; program < 2; ++program) {
            cores[c]->setPSpace(program, {cells[c].data(), &results[c][static_cast<std::size_t>(program)], 16});
          }
        }
      }
      std::vector<std::uint32_t> placed;
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(shape.coreSize, 3000); ++i) {
        placed.push_back(shape.coreSize <= 3000 ? i : below(random, shape.coreSize));
        const Instruction word = randomWord(random, shape.rules, shape.coreSize, shape.anyField && trial % 2 == 1);
        for (auto& core : cores) core->setWord(placed.back(), word);
      }
      for (int program = 0; program < 2; ++program) {
        const std::uint32_t processes = 1 + below(random, shape.startProcesses);
        for (std::uint32_t i = 0; i < processes; ++i) {
          const std::uint32_t pc = placed[below(random, static_cast<std::uint32_t>(placed.size()))];
          for (auto& core : cores) core->queue(program).push(pc);
        }
      }
      BattleCounts counts;
      BattleCounts observed;
      const int programCount = trial % 7 == 6 ? 1 : 2;
      int firstMover = programCount == 2 ? static_cast<int>(below(random, 2)) : 0;
      for (int stretch = 0; stretch < 6; ++stretch) {
        SCOPED_TRACE("stretch " + std::to_string(stretch));
        const auto budget = static_cast<std::int32_t>(1 + below(random, below(random, 3) == 0 ? 30000 : 600));
        const BattleResult a = cores[0]->runCountedBattle(firstMover, programCount, budget, counts);
        const BattleResult b = observedBattle(*cores[1], firstMover, programCount, budget, observed);
        ASSERT_EQ(a, b);
        ASSERT_NO_FATAL_FAILURE(expectSameCores(*cores[0], *cores[1]));
        ASSERT_EQ(cells[0], cells[1]);
        ASSERT_EQ(results[0], results[1]);
        ASSERT_NO_FATAL_FAILURE(expectSameCounts(counts, observed));
        if (a.survivors() < programCount) {
          break;
        }
        firstMover = (firstMover + a.executed) % programCount;
      }
      // A core that tracks its writes clears what the counted loop wrote.
      cores[0]->clear();
      const std::unique_ptr<Core> fresh = Core::create(shape.coreSize, shape.rules, shape.maxProcesses);
      for (std::uint32_t address = 0; address < shape.coreSize; ++address) {
        ASSERT_EQ(cores[0]->word(address), fresh->word(address)) << "address " << address << " after clear";
      }
    }
  }
}

// Whole battles of warriors that live: splitters that fill their queues to
// the limit and go on splitting there, a stone, an imp; odd budgets, whose
// last step the loop leaves to the plain step.
TEST(BattleCountsTest, TheCountedLoopAgreesWithTheObservedStepOverWholeBattles) {
  constexpr std::uint32_t kSize = 8000;
  const engine_test::LivingWarriors warriors = engine_test::livingWarriors(kSize);
  const std::vector<Instruction>& imp = warriors.imp;
  const std::vector<Instruction>& splitter = warriors.splitter;
  const std::vector<Instruction>& stone = warriors.stone;
  struct Pairing {
    const char* name;
    const std::vector<Instruction>& first;
    const std::vector<Instruction>& second;
  };
  const Pairing kPairings[] = {
      {"splitter, splitter", splitter, splitter},
      {"splitter, stone", splitter, stone},
      {"stone, imp", stone, imp},
  };
  struct RuleSet {
    const char* name;
    Rules rules;
    std::uint32_t maxProcesses;
  };
  const RuleSet kRuleSets[] = {
      {"'94, 8000 processes", Rules::icws94, 8000}, {"'94, 64 processes", Rules::icws94, 64}, {"Zunak's", Rules::zunak, 0}};
  for (const RuleSet& rules : kRuleSets) {
    for (const Pairing& pairing : kPairings) {
      SCOPED_TRACE(std::string(rules.name) + ", " + pairing.name);
      std::array<std::unique_ptr<Core>, 2> cores{Core::create(kSize, rules.rules, rules.maxProcesses),
                                                   Core::create(kSize, rules.rules, rules.maxProcesses)};
      for (auto& core : cores) {
        core->load(pairing.first, 0, 0);
        core->load(pairing.second, 4000, 1);
      }
      BattleCounts counts;
      BattleCounts observed;
      int firstMover = 1;
      for (const std::int32_t budget : {4095, 8193, 80001}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        const BattleResult a = cores[0]->runCountedBattle(firstMover, 2, budget, counts);
        const BattleResult b = observedBattle(*cores[1], firstMover, 2, budget, observed);
        ASSERT_EQ(a, b);
        ASSERT_NO_FATAL_FAILURE(expectSameCores(*cores[0], *cores[1]));
        ASSERT_NO_FATAL_FAILURE(expectSameCounts(counts, observed));
        if (a.survivors() < 2) {
          break;
        }
        firstMover = (firstMover + a.executed) % 2;
      }
    }
  }
}

}  // namespace
