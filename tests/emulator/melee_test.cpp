// Battles of many warriors: the order of turns and the budget that a death
// rescales, on a core of many queues, the rounds of a battle, its P-space,
// and battles of two, which are the duels of Match94.

#include "melee_match.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoded_instruction.h"
#include "match94.h"
#include "melee_placement.h"

namespace {

using O = Opcode;
using M = AddressMode;

Instruction w94(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                std::uint32_t bField) {
  return makeInstruction(opcode, modifier, aMode, aField, bMode, bField);
}

const std::vector<Instruction> kImp{w94(O::MOV, Modifier::I, M::Direct, 0, M::Direct, 1)};
const std::vector<Instruction> kDat{w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0)};
const std::vector<Instruction> kSitter{w94(O::JMP, Modifier::B, M::Direct, 0, M::Direct, 0)};
// Waits three steps, then dies.
const std::vector<Instruction> kLate{w94(O::NOP, Modifier::F, M::Direct, 0, M::Direct, 0),
                                     w94(O::NOP, Modifier::F, M::Direct, 0, M::Direct, 0),
                                     w94(O::NOP, Modifier::F, M::Direct, 0, M::Direct, 0),
                                     w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0)};

// The turns of a battle whose program p dies at its steps[p]-th step (0:
// never), and the steps it took.
struct Turns {
  std::vector<int> movers;
  std::int32_t executed = 0;
};

Turns playScripted(int first, std::vector<int> dieAt, std::int32_t budget) {
  Turns turns;
  std::vector<int> taken(dieAt.size(), 0);
  std::vector<bool> alive(dieAt.size(), true);
  turns.executed = playMeleeTurns(
      first, static_cast<int>(dieAt.size()), budget, [&](int p) { return bool(alive[static_cast<std::size_t>(p)]); },
      [&](int p) {
        turns.movers.push_back(p);
        const auto i = static_cast<std::size_t>(p);
        if (++taken[i] == dieAt[i]) {
          alive[i] = false;
        }
      });
  return turns;
}

TEST(MeleeTurnsTest, RoundRobinOverTheLivingWithTheBudgetRescaledAtEachDeath) {
  struct Case {
    const char* what;
    int first;
    std::vector<int> dieAt;
    std::int32_t budget;
    std::vector<int> movers;
  };
  const std::vector<Case> cases{
      {"no death: the budget runs out", 1, {0, 0, 0}, 7, {1, 2, 0, 1, 2, 0, 1}},
      // 29 left before the dying step of 1: 29 - 2 - 28 / 3 = 18 after it.
      {"a death rescales", 0, {0, 1, 0}, 30, {0, 1, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}},
      // 9 before 2's step: 9 - 2 - 8 / 3 = 5; then 0 and 1 alternate.
      {"the last of the order dies", 1, {0, 0, 2}, 12, {1, 2, 0, 1, 2, 0, 1, 0, 1}},
      {"a death ends a duel", 0, {0, 2}, 100, {0, 1, 0, 1}},
      {"one is left of four", 3, {1, 1, 0, 1}, 1000, {3, 0, 1}},
      {"one warrior alone dies", 0, {3}, 10, {0, 0, 0}},
      {"one warrior alone lives", 0, {0}, 4, {0, 0, 0, 0}},
      // 1 left before the dying step: the rescaled budget is spent.
      {"a death on the last execution", 0, {0, 0, 2}, 6, {0, 1, 2, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    const Turns turns = playScripted(c.first, c.dieAt, c.budget);
    EXPECT_EQ(turns.movers, c.movers) << c.what;
    EXPECT_EQ(turns.executed, static_cast<std::int32_t>(c.movers.size())) << c.what;
  }
}

TEST(MeleeTurnsTest, TwoProgramsTakeTheTurnsOfADuel) {
  for (const std::vector<int>& dieAt : {std::vector<int>{0, 0}, {5, 0}, {0, 3}, {1, 1}}) {
    for (int first = 0; first < 2; ++first) {
      std::vector<int> taken(2, 0);
      std::vector<bool> alive(2, true);
      std::vector<int> duel;
      const std::int32_t left = playTurns(
          first, 2, 11, [&](int p) { return bool(alive[static_cast<std::size_t>(p)]); },
          [&](int p) {
            duel.push_back(p);
            if (++taken[static_cast<std::size_t>(p)] == dieAt[static_cast<std::size_t>(p)]) {
              alive[static_cast<std::size_t>(p)] = false;
            }
          });
      const Turns melee = playScripted(first, dieAt, 11);
      EXPECT_EQ(melee.movers, duel);
      EXPECT_EQ(melee.executed, 11 - left);
    }
  }
}

HillSettings settings(std::uint32_t coreSize, std::uint32_t cycles, std::uint32_t distance,
                      std::uint32_t pSpace = 0) {
  return HillSettings{"test", coreSize, 64, cycles, 20, distance, pSpace, RuleSet::duel, Language::redcode94,
                      Arithmetic::c};
}

TEST(MeleeCoreTest, ABattleOfManyQueuesDiesAndEndsByTheRules) {
  const HillSettings rules = settings(800, 10, 20);
  const std::unique_ptr<Core> core = meleeCore(rules, 4);
  ASSERT_TRUE(core);
  EXPECT_EQ(core->programCount(), 4);
  core->clear();
  core->load(kImp, 0, 0);
  core->load(kDat, 100, 1);
  core->load(kLate, 200, 2);
  core->load(kSitter, 300, 3);
  // 0, then 1 dies (39 left before: 39 - 2 - 38 / 4 = 28 after), 2 3 0
  // three times, 2 dies at its 4th step (19 left before: 19 - 2 - 18 / 3
  // = 11 after), then 3 0 3 0 ... 11 more.
  const MeleeResult result = core->runMelee(0, 4, 40);
  EXPECT_EQ(result.alive, 0b1001u);
  EXPECT_EQ(result.executed, 2 + 9 + 1 + 11);
  EXPECT_EQ(core->queue(3).size(), 1u);
}

// Warriors that bomb, split, move and die, in battles whose last two play
// their duel in the battle loop: the same rounds as the plain turns, step
// for step (the core and every queue as they end).
TEST(MeleeCoreTest, TheLoopsDuelOfTheLastTwoEndsAsThePlainTurns) {
  const HillSettings rules = settings(800, 3000, 20);
  const std::vector<Instruction> stone{
      w94(O::ADD, Modifier::AB, M::Immediate, 4, M::Direct, 3), w94(O::MOV, Modifier::I, M::Direct, 2, M::Indirect, 2),
      w94(O::JMP, Modifier::B, M::Direct, 800 - 2, M::Direct, 0), w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0)};
  const std::vector<Instruction> splitter{w94(O::SPL, Modifier::B, M::Direct, 0, M::Direct, 0),
                                          w94(O::MOV, Modifier::I, M::Direct, 0, M::Direct, 1)};
  const std::vector<Instruction> scanner{
      w94(O::ADD, Modifier::AB, M::Immediate, 7, M::Direct, 2), w94(O::JMZ, Modifier::F, M::Direct, 800 - 1, M::Indirect, 1),
      w94(O::MOV, Modifier::I, M::Direct, 3, M::Indirect, 800 - 1), w94(O::JMP, Modifier::B, M::Direct, 800 - 3, M::Direct, 0),
      w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0)};
  const std::vector<std::vector<Instruction>> kinds{stone, splitter, kImp, scanner, kLate, kSitter, kDat};
  const std::unique_ptr<Core> fast = meleeCore(rules, 7);
  const std::unique_ptr<Core> plain = meleeCore(rules, 7);
  Placement random(4242);
  int duels = 0;
  for (int round = 0; round < 60; ++round) {
    const int warriors = 3 + round % 5;
    const std::vector<std::uint32_t> places = placeMelee(random, static_cast<std::uint32_t>(warriors), 800, 20);
    for (Core* core : {fast.get(), plain.get()}) {
      core->clear();
      for (int w = 0; w < warriors; ++w) {
        core->load(kinds[static_cast<std::size_t>((w + round) % 7)], places[static_cast<std::size_t>(w)], w);
      }
    }
    const int first = round % warriors;
    const std::int32_t budget = 3000 * warriors;
    const MeleeResult one = fast->runMelee(first, warriors, budget);
    const MeleeResult two = plain->runMeleeObserved(first, warriors, budget, [](int, const StepRecord&) {});
    ASSERT_EQ(one, two) << round;
    duels += one.survivors() <= 2 ? 1 : 0;
    for (int w = 0; w < warriors; ++w) {
      ASSERT_EQ(fast->queue(w).entries(), plain->queue(w).entries()) << round << " " << w;
    }
    for (std::uint32_t address = 0; address < 800; ++address) {
      ASSERT_EQ(fast->word(address), plain->word(address)) << round << " " << address;
    }
  }
  EXPECT_GT(duels, 10);  // the loop's duel was reached
}

// The loop takes its turns in runs of passes over the warriors alive: runs
// cut short by the budget anywhere in a pass (the first, a whole one, the
// last), from every first mover, with deaths on the way, end as the plain
// turns do.
TEST(MeleeCoreTest, RunsEndWhereThePlainTurnsEndWhateverTheBudget) {
  const HillSettings rules = settings(800, 3000, 20);
  const std::vector<Instruction> splitter{w94(O::SPL, Modifier::B, M::Direct, 0, M::Direct, 0),
                                          w94(O::MOV, Modifier::I, M::Direct, 0, M::Direct, 1)};
  const std::vector<std::vector<Instruction>> kinds{kImp, kLate, splitter, kSitter, kImp, kLate};
  const std::unique_ptr<Core> fast = meleeCore(rules, 6);
  const std::unique_ptr<Core> plain = meleeCore(rules, 6);
  std::vector<std::int32_t> budgets;
  for (std::int32_t budget = 1; budget <= 40; ++budget) {
    budgets.push_back(budget);
  }
  for (int warriors = 3; warriors <= 6; ++warriors) {
    for (const std::int32_t passes : {512, 1024}) {
      for (const std::int32_t off : {-7, -1, 0, 1, 5}) {
        budgets.push_back(passes * warriors + off);
      }
    }
  }
  for (int warriors = 3; warriors <= 6; ++warriors) {
    for (int first = 0; first < warriors; ++first) {
      for (const std::int32_t budget : budgets) {
        for (Core* core : {fast.get(), plain.get()}) {
          core->clear();
          for (int w = 0; w < warriors; ++w) {
            core->load(kinds[static_cast<std::size_t>(w)], static_cast<std::uint32_t>(100 * w), w);
          }
        }
        const MeleeResult one = fast->runMelee(first, warriors, budget);
        const MeleeResult two = plain->runMeleeObserved(first, warriors, budget, [](int, const StepRecord&) {});
        ASSERT_EQ(one, two) << warriors << " " << first << " " << budget;
        for (int w = 0; w < warriors; ++w) {
          ASSERT_EQ(fast->queue(w).entries(), plain->queue(w).entries()) << warriors << " " << budget << " " << w;
        }
        for (std::uint32_t address = 0; address < 800; ++address) {
          ASSERT_EQ(fast->word(address), plain->word(address)) << warriors << " " << budget << " " << address;
        }
      }
    }
  }
}

// The duel of Match94 and the battle of the same two warriors, round by
// round: placements, results and P-space.
TEST(MeleeMatchTest, ABattleOfTwoIsTheDuel) {
  const HillSettings rules = settings(800, 300, 20, 16);
  const std::vector<Instruction> stone{
      w94(O::ADD, Modifier::AB, M::Immediate, 4, M::Direct, 3), w94(O::MOV, Modifier::I, M::Direct, 2, M::Indirect, 2),
      w94(O::JMP, Modifier::B, M::Direct, static_cast<std::uint32_t>(800 - 2), M::Direct, 0),
      w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0)};
  const std::vector<MatchProgram> programs{MatchProgram{stone}, MatchProgram{kImp}};
  const std::unique_ptr<Core> duelCore = Core::create(800, Rules::icws94, 64);
  const std::unique_ptr<Core> battleCore = meleeCore(rules, 2);
  Match94 duel(rules, {programs[0], programs[1]}, 12345);
  MeleeMatch battle(rules, programs, {0, 3, 1}, 12345);
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(battle.setup().load, (std::vector<std::uint32_t>{0, duel.secondAddress()})) << round;
    ASSERT_EQ(battle.setup().first, duel.firstMover()) << round;
    duel.setUp(*duelCore);
    const BattleResult one = duelCore->runBattle(duel.firstMover(), 2, duel.budget());
    duel.finish(one);
    const MeleeResult two = battle.play(*battleCore);
    ASSERT_EQ(two.alive, (one.alive[0] ? 1u : 0u) | (one.alive[1] ? 2u : 0u)) << round;
    ASSERT_EQ(two.executed, one.executed) << round;
    for (int w = 0; w < 2; ++w) {
      ASSERT_EQ(battle.pSpace().cell(w, 0), duel.pSpace().cell(w, 0));
    }
  }
  EXPECT_EQ(battle.tallies()[0].points, duel.scores()[0]);
  EXPECT_EQ(battle.tallies()[1].points, duel.scores()[1]);
}

TEST(MeleeMatchTest, RoundsAreTalliedAndPlacedFromTheRandomValueAlone) {
  const HillSettings rules = settings(800, 20, 20, 8);
  const std::vector<MatchProgram> programs{MatchProgram{kSitter}, MatchProgram{kDat}, MatchProgram{kSitter},
                                           MatchProgram{kImp}};
  const std::unique_ptr<Core> core = meleeCore(rules, 4);
  MeleeMatch battle(rules, programs, {0, 15, 7, 5, 3}, 99);
  MeleePlacements placements(rules, 4, 99);
  for (int round = 0; round < 6; ++round) {
    const MeleeSetup expected = placements.next();
    EXPECT_EQ(battle.setup().load, expected.load);
    EXPECT_EQ(battle.setup().first, round % 4);
    Placement random(99);
    std::vector<std::uint32_t> places;
    for (int r = 0; r <= round; ++r) {
      places = placeMelee(random, 4, 800, 20);
    }
    EXPECT_EQ(expected.load, places);
    battle.play(*core);
  }
  // The DAT dies every round; the imp may overrun the others, which it
  // never kills (an imp's MOV.I copies itself).
  const std::vector<MeleeTally>& tallies = battle.tallies();
  EXPECT_EQ(tallies[1].losses, 6);
  EXPECT_EQ(tallies[0].survivedWith[3], 6);
  EXPECT_EQ(tallies[0].points, 6 * 5);
  EXPECT_EQ(battle.pSpace().cell(0, 0), 3u);
  EXPECT_EQ(battle.pSpace().cell(1, 0), 0u);
}

// A core of no more words than warriors: when all of them survive, the
// result cell holds S, the core size or more, and an LDP of it must still
// leave a field below the core size, in the loop and in the plain turns.
TEST(MeleePSpaceTest, AResultOfTheCoreSizeOrMoreIsKeptAsAResidue) {
  const std::vector<Instruction> loader{w94(O::LDP, Modifier::AB, M::Immediate, 0, M::Direct, 0)};
  for (const std::uint32_t warriors : {1u, 2u, 3u, 36u}) {
    const HillSettings rules = settings(warriors, 8, 1, 1);
    const std::vector<MatchProgram> programs(warriors, MatchProgram{loader});
    std::vector<std::int64_t> points(warriors + 1, 1);
    MeleeMatch fast(rules, programs, points, 7);
    MeleeMatch plain(rules, programs, points, 7);
    const std::unique_ptr<Core> fastCore = meleeCore(rules, warriors);
    const std::unique_ptr<Core> plainCore = meleeCore(rules, warriors);
    for (int round = 0; round < 2; ++round) {
      const MeleeResult one = fast.play(*fastCore);
      const MeleeResult two = plain.playObserved(*plainCore, [](int, const StepRecord&) {});
      ASSERT_EQ(one, two) << warriors << " warriors, round " << round;
      ASSERT_EQ(one.survivors(), static_cast<int>(warriors)) << warriors << " warriors, round " << round;
      for (std::uint32_t address = 0; address < warriors; ++address) {
        for (const Core* core : {fastCore.get(), plainCore.get()}) {
          EXPECT_LT(core->word(address).bField(), warriors) << warriors << " warriors, round " << round;
        }
        EXPECT_EQ(fastCore->word(address), plainCore->word(address));
      }
    }
    EXPECT_EQ(fast.pSpace().cell(0, 0), 0u);  // all W alive in a core of W words: the residue of W
  }
}

TEST(MeleePSpaceTest, SharedPinsShareAllButTheResultCell) {
  const std::vector<MatchProgram> programs{MatchProgram{kImp, 0, 7}, MatchProgram{kImp, 0, 3},
                                           MatchProgram{kImp, 0, 7}, MatchProgram{kImp}};
  MeleePSpace pSpace(10, 800, programs);
  EXPECT_EQ(pSpace.cell(2, 0), 799u);  // before the first round
  pSpace.view(0).store(4, 44);
  pSpace.view(1).store(4, 11);
  pSpace.view(3).store(4, 33);
  pSpace.view(2).store(0, 5);
  EXPECT_EQ(pSpace.cell(2, 4), 44u);
  EXPECT_EQ(pSpace.cell(1, 4), 11u);
  EXPECT_EQ(pSpace.cell(3, 4), 33u);
  EXPECT_EQ(pSpace.cell(0, 0), 799u);
  EXPECT_EQ(pSpace.cell(2, 0), 5u);
  pSpace.endRound(MeleeResult{0b0101, 0});
  EXPECT_EQ(pSpace.cell(0, 0), 2u);
  EXPECT_EQ(pSpace.cell(1, 0), 0u);
  EXPECT_EQ(pSpace.cell(2, 0), 2u);
}

TEST(MeleeSettingsTest, TooManyWarriorsOrTooSmallACoreIsRefused) {
  EXPECT_FALSE(meleeSettingsFault(settings(8000, 10, 100), 36));
  EXPECT_TRUE(meleeSettingsFault(settings(8000, 10, 100), 37));
  EXPECT_TRUE(meleeSettingsFault(settings(8000, 10, 300), 27));
  EXPECT_FALSE(meleeSettingsFault(settings(8000, 10, 300), 26));
}

}  // namespace
