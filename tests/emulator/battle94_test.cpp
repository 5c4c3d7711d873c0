// The '94 battle loop against the plain '94 turns on random cores, and the
// rounds of a '94 match: placement, the first move, P-space from round to
// round.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core.h"
#include "decoded_instruction.h"
#include "engine_test_support.h"
#include "hill_settings.h"
#include "match94.h"

namespace {

using Random = std::mt19937;

// Draws uniformly from 0 to bound - 1, both included. The bound must be at least 1, since 0 - 1
// would wrap to the largest 32-bit value.
std::uint32_t below(Random& random, std::uint32_t bound) {
  return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
}

// Any opcode (the '94 ones more often), modifier and mode; residue fields,
// often near 0 or the core's end.
Instruction randomWord(Random& random, std::uint32_t coreSize) {
  // One draw in eight takes any of the 32 opcode values, the rest only 0 to 18, so unnamed opcodes
  // turn up without crowding out the others.
  const std::uint32_t opcode = below(random, 8) == 0 ? below(random, 32) : below(random, 19);
  // A quarter of the fields lie in the first four words, a quarter in the last four and half
  // anywhere. The min keeps tiny cores in range: with a core size of 1, both edge cases can only
  // give 0.
  const auto field = [&] {
    switch (below(random, 4)) {
      case 0:
        return below(random, std::min<std::uint32_t>(coreSize, 4));
      case 1:
        return coreSize - 1 - below(random, std::min<std::uint32_t>(coreSize, 4));
      default:
        return below(random, coreSize);
    }
  };
  return makeInstruction(static_cast<Opcode>(opcode), static_cast<Modifier>(below(random, 8)),
                         static_cast<AddressMode>(below(random, 8)), field(), static_cast<AddressMode>(below(random, 8)),
                         field());
}

// maxProcesses serves twice: as the limit given to each core and as the most processes a program
// may start with.
struct Shape {
  const char* name;
  std::uint32_t coreSize;
  std::uint32_t maxProcesses;
  int trials;
};

// In each form of the loop, and with the forms chosen chunk by chunk; the
// budgets reach past a chunk now and then, and the shapes with many
// processes make the chosen form change.
TEST(Battle94Test, TheLoopAgreesWithThePlainTurnsOnRandomCores) {
  const Shape kShapes[] = {
      {"one word", 1, 4, 20},  {"tiny", 7, 3, 60},       {"small", 80, 80, 100},
      {"usual", 8000, 64, 40}, {"one process", 50, 1, 40}, {"crowded", 800, 8000, 30},
  };
  constexpr LoopForm kForms[] = {LoopForm::Chosen, LoopForm::Plain, LoopForm::LookAhead};
  // The fixed seed gives the same sequence of draws on each run, so a failing shape and trial can
  // be reproduced.
  Random random(19941994);
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    for (int trial = 0; trial < shape.trials; ++trial) {
      SCOPED_TRACE("trial " + std::to_string(trial));
      std::array<std::unique_ptr<Core>, 2> cores{Core::create(shape.coreSize, Rules::icws94, shape.maxProcesses),
                                                   Core::create(shape.coreSize, Rules::icws94, shape.maxProcesses)};
      // The forms take turns by trial: 0 chosen, 1 plain, 2 look-ahead, 3 chosen again. Only
      // cores[0] gets the form; cores[1] is the reference.
      const LoopForm form = kForms[trial % 3];
      SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
      cores[0]->setLoopForm(form);
      std::array<std::array<std::uint32_t, 16>, 2> cells{};
      std::array<std::array<std::uint32_t, 2>, 2> results{};
      std::vector<std::uint32_t> written;
      for (std::uint32_t i = 0; i < std::min<std::uint32_t>(shape.coreSize, 2000); ++i) {
        // A core of up to 2000 words is filled completely. The 8000-word core gets 2000 random
        // addresses, possibly with repeats, and keeping them lets the processes start on written
        // words.
        written.push_back(shape.coreSize <= 2000 ? i : below(random, shape.coreSize));
        const Instruction word = randomWord(random, shape.coreSize);
        for (auto& core : cores) core->setWord(written.back(), word);
      }
      for (int program = 0; program < 2; ++program) {
        const std::uint32_t processes = 1 + below(random, shape.maxProcesses);
        for (std::uint32_t i = 0; i < processes; ++i) {
          // Each start address is drawn once and pushed to both cores, as the words are, so the
          // two battles begin equal.
          const std::uint32_t pc = written[below(random, static_cast<std::uint32_t>(written.size()))];
          for (auto& core : cores) core->queue(program).push(pc);
        }
      }
      for (std::size_t c = 0; c < 2; ++c) {
        for (int program = 0; program < 2; ++program) {
          // Within a core both programs share the 16 cells but have a result each, so one
          // program's store can be seen by the other. The two cores have separate arrays, which
          // makes their contents comparable afterwards.
          cores[c]->setPSpace(program, {cells[c].data(), &results[c][static_cast<std::size_t>(program)], 16});
        }
      }
      int firstMover = static_cast<int>(below(random, 2));
      for (int stretch = 0; stretch < 10; ++stretch) {
        // About one stretch in four has a budget of up to 30000 steps, the others up to 500, and
        // none is below 1.
        const auto budget = static_cast<std::int32_t>(1 + below(random, below(random, 4) == 0 ? 30000 : 500));
        const BattleResult loop = cores[0]->runBattle(firstMover, 2, budget);
        // The observer does nothing; it is there only to take the battle through the observed
        // turns.
        const BattleResult plain = cores[1]->runObserved(firstMover, 2, budget, [](int, const StepRecord&) {});
        ASSERT_EQ(loop, plain) << "stretch " << stretch;
        for (int program = 0; program < 2; ++program) {
          ASSERT_EQ(cores[0]->queue(program).entries(), cores[1]->queue(program).entries()) << "stretch " << stretch;
        }
        for (std::uint32_t address = 0; address < shape.coreSize; ++address) {
          ASSERT_EQ(cores[0]->word(address), cores[1]->word(address)) << "address " << address;
        }
        ASSERT_EQ(cells[0], cells[1]);
        ASSERT_EQ(results[0], results[1]);
        if (loop.survivors() < 2) {
          break;
        }
        // With both programs alive the turns alternate strictly, so the steps executed tell who is
        // next: first mover 1 after 7 steps gives (1 + 7) % 2 = 0. A death would break the
        // alternation, hence the exit above.
        firstMover = (firstMover + loop.executed) % 2;
      }
    }
  }
}

Instruction w(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
              std::uint32_t bField) {
  return makeInstruction(static_cast<Opcode>(opcode), modifier, static_cast<AddressMode>(aMode), aField,
                         static_cast<AddressMode>(bMode), bField);
}

HillSettings tiny() { return *findHill("tiny"); }

TEST(Match94Test, WarriorTwoIsPlacedByTheMatchsRandomValue) {
  const std::vector<Instruction> imp{w(Opcode::MOV, Modifier::I, AddressMode::Direct, 0, AddressMode::Direct, 1)};
  // The last argument seeds the match's random value, so r starts from the same 1.
  Match94 match(tiny(), {MatchProgram{imp, 0, std::nullopt}, MatchProgram{imp, 0, std::nullopt}}, 1);
  std::int32_t r = 1;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(match.round(), round);
    EXPECT_EQ(match.firstMover(), round % 2);
    // 20 + r mod (800 + 1 - 40)
    EXPECT_EQ(match.secondAddress(), 20 + static_cast<std::uint32_t>(r) % 761);
    match.finish(BattleResult{{true, true}});
    // The product needs 64 bits before the remainder is taken. Round 0 has r = 1 and address 21;
    // round 1 has r = 16807, which leaves 65 mod 761, so address 85.
    r = static_cast<std::int32_t>(std::int64_t{16807} * r % 2147483647);
  }
}

TEST(Match94Test, SettingsFaults) {
  HillSettings s = tiny();
  EXPECT_FALSE(settingsFault(s));
  // With 801 - 2 * 401 = -1 there is no address left for the second warrior; 400 would leave
  // exactly one.
  s.minDistance = 401;
  EXPECT_TRUE(settingsFault(s));
  // Starting again from the unchanged settings ties each expected fault to a single field.
  s = tiny();
  s.maxProcesses = 0;
  EXPECT_TRUE(settingsFault(s));
  s = tiny();
  s.coreSize = 0;
  EXPECT_TRUE(settingsFault(s));
}

// A warrior that stores the last result it read in cell 1 (once per round)
// and then sits still: its P-space tells what each round left in cell 0.
TEST(Match94Test, PSpaceKeepsEachWarriorsResultFromRoundToRound) {
  // LDP puts cell 0 into the B-field of the JMP, two words on. STP reads it from there and stores
  // it in cell 1. The JMP then loops on itself, its B-field being free to hold the value.
  const std::vector<Instruction> recorder{
      w(Opcode::LDP, Modifier::AB, AddressMode::Immediate, 0, AddressMode::Direct, 2),
      w(Opcode::STP, Modifier::B, AddressMode::Direct, 1, AddressMode::Immediate, 1),
      w(Opcode::JMP, Modifier::B, AddressMode::Direct, 0, AddressMode::Direct, 0),
  };
  // Three steps, then it dies: long enough for the recorder's two.
  const Instruction nop = w(Opcode::NOP, Modifier::F, AddressMode::Direct, 0, AddressMode::Direct, 0);
  const std::vector<Instruction> suicide{nop, nop, nop,
                                         w(Opcode::DAT, Modifier::F, AddressMode::Immediate, 0, AddressMode::Immediate, 0)};
  const std::unique_ptr<Core> core = Core::create(800, Rules::icws94, 800);
  Match94 match(tiny(), {MatchProgram{recorder, 0, std::nullopt}, MatchProgram{suicide, 0, std::nullopt}}, 7);
  std::vector<std::uint32_t> seen;
  for (int round = 0; round < 3; ++round) {
    match.setUp(*core);
    const BattleResult result = core->runBattle(match.firstMover(), 2, match.budget());
    // The result must be handed in before the next setUp, because it sets what cell 0 holds in the
    // following round.
    match.finish(result);
    EXPECT_TRUE(result.alive[0]);
    EXPECT_FALSE(result.alive[1]);
    seen.push_back(match.pSpace().cell(0, 1));
  }
  // Round 0 reads 799 (core size - 1); later rounds the win of the last: 1.
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{799, 1, 1}));
  // Three wins at 3 points each make 9.
  EXPECT_EQ(match.scores(), (std::array<std::int32_t, 2>{9, 0}));
  EXPECT_EQ(match.pSpace().cell(0, 0), 1u);
  EXPECT_EQ(match.pSpace().cell(1, 0), 0u);
}

TEST(Match94Test, WarriorsWithOnePinShareTheirCellsButNotTheirResults) {
  // Only equal pins that are present join the cells: 1 and 2 stay apart, 3 and 3 share, and two
  // missing pins do not count as equal.
  MatchPSpace separate(50, 800, {std::optional<std::int64_t>{1}, std::optional<std::int64_t>{2}});
  MatchPSpace shared(50, 800, {std::optional<std::int64_t>{3}, std::optional<std::int64_t>{3}});
  MatchPSpace unnamed(50, 800, {std::nullopt, std::nullopt});
  EXPECT_FALSE(separate.shared());
  EXPECT_TRUE(shared.shared());
  EXPECT_FALSE(unnamed.shared());
  shared.view(0).cells[5] = 42;
  EXPECT_EQ(shared.cell(1, 5), 42u);
  separate.view(0).cells[5] = 42;
  EXPECT_EQ(separate.cell(1, 5), 0u);
  // Cell 0 is kept per warrior even when the other cells are shared, so the survivor reads 1 and
  // the loser 0.
  shared.endRound(BattleResult{{true, false}});
  EXPECT_EQ(shared.cell(0, 0), 1u);
  EXPECT_EQ(shared.cell(1, 0), 0u);
}

}  // namespace
