// The match interface under both rule sets: the rounds it plays are the
// engine's own match drivers' rounds, however a match is cut up, moved on or
// observed.

#include "match_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoded_instruction.h"
#include "engine_test_support.h"

namespace {

using namespace engine_test;

struct Played {
  RoundSetup setup;
  BattleResult result;
};

bool operator==(const Played& a, const Played& b) {
  return a.setup.round == b.setup.round && a.setup.load == b.setup.load && a.setup.first == b.setup.first &&
         a.result == b.result;
}

void PrintTo(const Played& played, std::ostream* out) {
  *out << "round " << played.setup.round << " at " << played.setup.load[0] << "," << played.setup.load[1]
       << " first " << played.setup.first << ": alive " << played.result.alive[0] << played.result.alive[1]
       << " after " << played.result.executed;
}

Instruction w94(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
                std::uint32_t bField) {
  return makeInstruction(static_cast<Opcode>(opcode), modifier, static_cast<AddressMode>(aMode), aField,
                         static_cast<AddressMode>(bMode), bField);
}

// Counts its rounds in P-space cell 1 and dies in every round whose count
// is odd: each round's outcome depends on all the rounds before it.
std::vector<Instruction> flipFlop() {
  using O = Opcode;
  using M = AddressMode;
  return {
      w94(O::LDP, Modifier::AB, M::Immediate, 1, M::Direct, 5),  // the count of the rounds before
      w94(O::ADD, Modifier::AB, M::Immediate, 1, M::Direct, 4),  // and this one
      w94(O::STP, Modifier::B, M::Direct, 3, M::Immediate, 1),   // kept for the next round
      w94(O::MOD, Modifier::AB, M::Immediate, 2, M::Direct, 2),
      w94(O::JMZ, Modifier::B, M::Direct, 0, M::Direct, 1),      // even: waits here
      w94(O::DAT, Modifier::F, M::Immediate, 0, M::Immediate, 0),  // odd: dies; its B-field is the count
  };
}

const std::vector<Instruction> kFlipFlop = flipFlop();
const std::vector<Instruction> kSitter94{w94(Opcode::JMP, Modifier::B, AddressMode::Direct, 0, AddressMode::Direct, 0)};

// ADD #4, 3 / MOV 2, @2 / JMP -2 / DAT #0, #0 against an imp, in 800 words.
const std::vector<Instruction> kDwarf{w(Opcode::ADD, kImm, 4, kDir, 3), w(Opcode::MOV, kDir, 2, kInd, 2),
                                      w(Opcode::JMP, kDir, 798, kDir, 0), w(Opcode::DAT, kImm, 0, kImm, 0)};
const std::vector<Instruction> kImp{w(Opcode::MOV, kDir, 0, kDir, 1, Modifier::I)};

struct RulesCase {
  std::string name;
  MatchRules rules;
  MatchPrograms programs;
};

std::vector<RulesCase> cases() {
  return {{"classic", MatchRules::zunak(800), {MatchProgram{kDwarf}, MatchProgram{kImp}}},
          {"'94, with P-space",
           MatchRules::hill(*findHill("tiny")),
           {MatchProgram{kFlipFlop}, MatchProgram{kSitter94}}}};
}

constexpr std::int32_t kS = 12345;
constexpr std::int32_t kRounds = 10;

std::unique_ptr<MatchPlayer> playerOf(const MatchRules& rules) {
  std::unique_ptr<MatchPlayer> player = rules.player();
  if (!player) {
    std::abort();
  }
  return player;
}

// Plays every round left, with its setup.
std::vector<Played> playAll(MatchRounds& match, MatchPlayer& player) {
  std::vector<Played> played;
  while (match.roundsLeft() > 0) {
    const RoundSetup setup = match.setup().value();
    played.push_back({setup, match.play(player)});
  }
  return played;
}

// The same match as the engine's own parts play it: the rounds placed and
// played one by one on a core, by MatchPlacements and loadRound under
// Zunak's rules, by Match94 under the '94 rules.
std::vector<Played> playByTheDriver(const RulesCase& c) {
  std::vector<Played> played;
  if (c.rules.hillSettings()) {
    const HillSettings& settings = *c.rules.hillSettings();
    const std::unique_ptr<Core> core = Core::create(settings.coreSize, Rules::icws94, settings.maxProcesses);
    Match94 match(settings, {MatchProgram{c.programs[0].words}, MatchProgram{c.programs[1].words}}, kS);
    for (std::int32_t round = 0; round < kRounds; ++round) {
      const RoundSetup setup{round, {0, match.secondAddress()}, match.firstMover()};
      match.setUp(*core);
      const BattleResult result = core->runBattle(match.firstMover(), 2, match.budget());
      match.finish(result);
      played.push_back({setup, result});
    }
    return played;
  }
  const std::unique_ptr<Core> core = makeCore(c.rules.coreSize());
  MatchPlacements placements(kS, c.rules.coreSize());
  for (std::int32_t round = 0; round < kRounds; ++round) {
    const RoundSetup setup = placements.next().value();
    loadRound(*core, c.programs, setup.load);
    played.push_back({setup, core->runBattle(setup.first, 2)});
  }
  return played;
}

TEST(MatchRulesTest, AMatchCutIntoPartsOnOtherPlayersIsTheDriversMatch) {
  for (const RulesCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Played> expected = playByTheDriver(c);
    const std::unique_ptr<MatchPlayer> player = playerOf(c.rules);
    const std::unique_ptr<MatchRounds> whole = c.rules.match(c.programs, kS, kRounds);
    EXPECT_EQ(playAll(*whole, *player), expected);

    // Parts of at most 3 rounds where the rules allow them, each played on
    // the next of two players, the later parts first.
    const std::unique_ptr<MatchPlayer> other = playerOf(c.rules);
    const std::unique_ptr<MatchRounds> match = c.rules.match(c.programs, kS, kRounds);
    std::vector<std::unique_ptr<MatchRounds>> parts;
    while (match->roundsLeft() > 0) {
      parts.push_back(match->splitOff(3));
      EXPECT_EQ(parts.back()->roundsLeft(), std::min(c.rules.partRounds(3, kRounds), kRounds - parts.back()->round()));
    }
    std::vector<std::vector<Played>> partsPlayed(parts.size());
    for (std::size_t i = parts.size(); i-- > 0;) {
      partsPlayed[i] = playAll(*parts[i], i % 2 == 0 ? *player : *other);
    }
    std::vector<Played> inOrder;
    for (const std::vector<Played>& part : partsPlayed) {
      inOrder.insert(inOrder.end(), part.begin(), part.end());
    }
    EXPECT_EQ(inOrder, expected);
  }
}

TEST(MatchRulesTest, TheCutFollowsWhetherRoundsDependOnTheOnesBefore) {
  EXPECT_EQ(MatchRules::zunak(8000).partRounds(32, 100), 32);
  EXPECT_EQ(MatchRules::hill(*findHill("94")).partRounds(32, 100), 100);
  EXPECT_TRUE(MatchRules::hill(*findHill("nano")).canPlace());
  EXPECT_TRUE(MatchRules::zunak(200).canPlace());
  EXPECT_FALSE(MatchRules::zunak(199).canPlace());
  EXPECT_FALSE(MatchRules::zunak(199).match({MatchProgram{kImp}, MatchProgram{kImp}}, 1, 1)->setup());
}

// Round 7 reached by playing the rounds before it, from a checkpoint, and
// (where nothing but the outcomes carries over) by skipping them.
TEST(MatchRulesTest, EveryWayToARoundGivesTheRoundOfTheWholeMatch) {
  constexpr std::int32_t kRound = 7;
  for (const RulesCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Played> expected = playByTheDriver(c);
    const std::unique_ptr<MatchPlayer> player = playerOf(c.rules);
    const auto roundOf = [&](MatchRounds& match) { return Played{match.setup().value(), match.play(*player)}; };

    const std::unique_ptr<MatchRounds> played = c.rules.match(c.programs, kS, kRounds);
    ASSERT_TRUE(played->advanceTo(kRound, *player));
    EXPECT_EQ(roundOf(*played), expected[kRound]);

    const std::unique_ptr<MatchRounds> checkpointed = c.rules.match(c.programs, kS, kRounds);
    checkpointed->advanceTo(4, *player);
    const std::optional<Match94Checkpoint> checkpoint = checkpointed->checkpoint();
    EXPECT_EQ(checkpoint.has_value(), c.rules.hillSettings().has_value());
    if (checkpoint) {
      const std::unique_ptr<MatchRounds> restored = c.rules.match(c.programs, kS, kRounds);
      restored->restore(*checkpoint);
      EXPECT_EQ(restored->round(), 4);
      restored->advanceTo(kRound, *player);
      EXPECT_EQ(roundOf(*restored), expected[kRound]);
    }

    // Skipped, the round is placed as in the whole match; it ends the same
    // only where the rounds stand alone: the flip-flop's count carries over.
    const std::unique_ptr<MatchRounds> skipped = c.rules.match(c.programs, kS, kRounds);
    skipped->skipTo(kRound, expected[kRound - 1].result);
    const Played skippedRound = roundOf(*skipped);
    EXPECT_EQ(skippedRound.setup.load, expected[kRound].setup.load);
    EXPECT_EQ(skippedRound.setup.first, expected[kRound].setup.first);
    EXPECT_EQ(skippedRound.result == expected[kRound].result, !c.rules.hillSettings().has_value());
  }
}

TEST(MatchRulesTest, AStopHaltsTheRoundsBeforeTheOneAskedFor) {
  const RulesCase c = cases()[1];
  const std::unique_ptr<MatchPlayer> player = playerOf(c.rules);
  const std::unique_ptr<MatchRounds> match = c.rules.match(c.programs, kS, kRounds);
  const std::atomic<bool> stop{true};
  EXPECT_FALSE(match->advanceTo(5, *player, &stop));
  EXPECT_EQ(match->round(), 0);
}

// Counts the steps and keeps the last one.
class StepCounter : public RoundObserver {
 public:
  void stepped(const ObservedStep& step) override {
    ++steps;
    last = step;
  }
  std::int32_t steps = 0;
  ObservedStep last;
};

TEST(MatchRulesTest, AnObservedRoundEndsAsThePlayedRound) {
  for (const RulesCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Played> expected = playByTheDriver(c);
    const std::unique_ptr<MatchPlayer> player = playerOf(c.rules);
    const std::unique_ptr<MatchRounds> match = c.rules.match(c.programs, kS, kRounds);
    for (std::int32_t round = 0; round < 4; ++round) {
      SCOPED_TRACE(round);
      StepCounter counter;
      const ObservedRound observed = match->playObserved(*player, counter);
      EXPECT_EQ(observed.result, expected[static_cast<std::size_t>(round)].result);
      EXPECT_EQ(counter.steps, observed.result.executed);
      EXPECT_EQ(counter.last.processes, player->processes(counter.last.program));
      if (!c.rules.hillSettings()) {
        EXPECT_TRUE(observed.pSpace.empty());
        continue;
      }
      // The flip-flop wrote its count, round + 1, to cell 1; cell 0 reads
      // how its last round ended (799 before the first, core size - 1).
      ASSERT_EQ(observed.pSpace.size(), 2u);
      const std::uint32_t count = static_cast<std::uint32_t>(round) + 1;
      EXPECT_EQ(observed.pSpace[0].resultBefore, round == 0 ? 799u : round % 2 == 0 ? 2u : 0u);
      EXPECT_EQ(observed.pSpace[0].result, count % 2 == 1 ? 0u : 2u);
      EXPECT_EQ(observed.pSpace[0].written, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, count}}));
      EXPECT_TRUE(observed.pSpace[1].written.empty());
    }
  }
}

TEST(MatchRulesTest, ARoundPlacedByHandPlaysOneOrTwoPrograms) {
  const std::unique_ptr<MatchPlayer> player = playerOf(MatchRules::zunak(800));
  const std::vector<MatchProgram> pair{MatchProgram{kDwarf}, MatchProgram{kImp}};
  const RoundSetup setup{0, {300, 0}, 1};
  const std::unique_ptr<Core> core = makeCore(800);
  loadRound(*core, pair, setup.load);
  const BattleResult expected = core->runBattle(1, 2);
  const std::unique_ptr<MatchRounds> round = placedRound(800, pair, setup);
  EXPECT_EQ(round->roundsLeft(), 1);
  EXPECT_EQ(round->play(*player), expected);
  EXPECT_EQ(round->roundsLeft(), 0);

  // A single imp runs out the budget.
  const std::unique_ptr<MatchRounds> single = placedRound(800, std::span(pair).subspan(1), RoundSetup{});
  const BattleResult alone = single->play(*player);
  EXPECT_EQ(alone.alive, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(alone.executed, rules::kCycleBudget);
}

// Puts a DAT over `address` after `stepsDone` steps, and keeps the P-space
// stores it hears of.
class Editor final : public RoundObserver {
 public:
  Editor(std::int32_t stepsDone, std::uint32_t address) : at_(stepsDone), edit_{address, Instruction{}} {}
  void stepped(const ObservedStep& step) override {
    ++steps;
    if (step.pSpaceWrite) {
      stores.push_back(*step.pSpaceWrite);
    }
  }
  std::span<const CoreEdit> edits(std::int32_t stepsDone) override {
    return stepsDone == at_ ? std::span<const CoreEdit>(&edit_, 1) : std::span<const CoreEdit>();
  }
  std::int32_t steps = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stores;

 private:
  std::int32_t at_;
  CoreEdit edit_;
};

TEST(MatchRulesTest, AnObserverEditsTheCoreBetweenSteps) {
  // A sitter alone, under both rule sets: a DAT put over it after three
  // steps ends it at the fourth. Alone, an imp runs out the budget.
  for (const MatchRules& rules : {MatchRules::zunak(800), MatchRules::hill(*findHill("tiny"))}) {
    SCOPED_TRACE(rules.coreSize());
    const std::unique_ptr<MatchPlayer> player = playerOf(rules);
    Editor editor(3, 0);
    const ObservedRound observed = rules.singleRun(MatchProgram{kSitter94})->playObserved(*player, editor);
    EXPECT_EQ(observed.result.executed, 4);
    EXPECT_FALSE(observed.result.alive[0]);
    EXPECT_TRUE(player->waiting(0).empty());
    Editor none(-1, 0);
    const std::unique_ptr<MatchRounds> run = rules.singleRun(MatchProgram{kImp});
    EXPECT_EQ(run->playObserved(*player, none).result.executed, run->budget());
    EXPECT_EQ(player->waiting(0), (std::vector<std::uint32_t>{static_cast<std::uint32_t>(run->budget()) %
                                                               rules.coreSize()}));
  }
}

TEST(MatchRulesTest, AFixedPositionPlacesEveryRoundAndThePSpaceGoesOn) {
  const MatchRules rules = MatchRules::hill(*findHill("tiny"));
  const MatchPrograms programs = {MatchProgram{kFlipFlop}, MatchProgram{kSitter94}};
  const std::unique_ptr<MatchPlayer> player = playerOf(rules);
  const std::unique_ptr<MatchRounds> match = rules.fixedMatch(programs, 400, kS, kRounds);
  for (std::int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(match->setup()->load, (std::array<std::uint32_t, 2>{0, 400}));
    EXPECT_EQ(match->pSpaceCells().at(0).at(1), static_cast<std::uint32_t>(round));
    Editor editor(-1, 0);
    match->playObserved(*player, editor);
    // The flip-flop's one store: its count of the rounds, in cell 1.
    EXPECT_EQ(editor.stores, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, round + 1}}));
  }
}

}  // namespace
