/*
 * Checks how a match is played, scored and reported, from the text written for a single battle up
 * to whole matches on two threads. The match tests get a player for one core size, hand playMatch
 * two programs, a round count and a way to place them, and compare the totals it returns with the
 * rounds it reports through a callback. Small programs with a known ending make winners and
 * instruction counts predictable by hand. ProgramsStartAtTheirOffset goes below that level and
 * loads and runs a core directly.
 */
#include "match.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine_test_support.h"
#include "match_rules.h"

namespace {

using namespace engine_test;
using enum Opcode;

TEST(MatchTest, OutcomeLines) {
  struct Case {
    const char* name;
    int programCount;
    BattleResult result;
    const char* lines;
    // Kept apart from the text, because empty output has two meanings: a lone program that died
    // writes nothing and still gives true, while two dead programs write nothing and give false.
    bool written = true;
  };
  const Case kCases[] = {
      {"program 1 survives", 2, {{true, false}, false, 0, 12}, "Program #1 has won the match!\n"},
      {"program 2 survives", 2, {{false, true}, true, 4, 12}, "Program #2 has won the match!\n"},
      {"both survive", 2, {{true, true}, false, 0, 80001},
       "The match was a draw between Program #1\n   and Program #2.\n"},
      {"neither survives", 2, {{false, false}, false, 0, 3}, "", false},
      {"a single program still running", 1, {{true, false}, false, 0, 80001}, "The match was a draw.\n"},
      {"a single program that died", 1, {{false, false}, false, 0, 5}, ""},
      {"a single program that returned", 1, {{false, false}, true, -7, 5}, "Result is: -7\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    EXPECT_EQ(writeOutcome(out, c.result, c.programCount), c.written);
    EXPECT_EQ(out.str(), c.lines);
  }
}

TEST(MatchTest, RoundPoints) {
  // Only the alive flags are given, so the remaining fields of each result keep their defaults.
  EXPECT_EQ(roundPoints({{true, false}}), (std::array{rules::kWinScore, 0}));
  EXPECT_EQ(roundPoints({{false, true}}), (std::array{0, rules::kWinScore}));
  EXPECT_EQ(roundPoints({{true, true}}), (std::array{rules::kDrawScore, rules::kDrawScore}));
}

TEST(MatchTest, ScoreLines) {
  std::ostringstream out;
  writeScores(out, {"imp", "dwarf"}, {7, -2});
  EXPECT_EQ(out.str(), "imp scored: 7\ndwarf scored: -2\n");
}

// JMP $1 / DAT: each program dies on its second instruction, so the program
// that moves second wins.
const std::vector<Instruction> kSecondMoverWins{w(JMP, kDir, 1, kDir, 0), w(DAT, kDir, 0, kDir, 0)};

struct Played {
  std::int32_t round;
  BattleResult result;
};

// Aborts the test process when there is no player, so callers can dereference the result
// unchecked.
std::unique_ptr<MatchPlayer> zunakPlayer(std::uint32_t coreSize) {
  std::unique_ptr<MatchPlayer> player = MatchRules::zunak(coreSize).player();
  if (!player) {
    std::abort();
  }
  return player;
}

TEST(MatchTest, TheProgramsTakeTurnsToMoveFirst) {
  const std::unique_ptr<MatchPlayer> player = zunakPlayer(8000);
  const MatchPrograms programs{MatchProgram{kSecondMoverWins}, MatchProgram{kSecondMoverWins}};
  std::vector<std::int32_t> places;
  // Notes each round it is asked to place, which shows that playMatch asks once per round and in
  // order.
  const PlaceRound place = [&places](std::int32_t round) {
    places.push_back(round);
    return ProgramAddresses{0, 4000};
  };
  std::vector<Played> played;
  const MatchResult match =
      playMatch(*player, 8000, programs, 3, place, [&played](std::int32_t round, const BattleResult& r) {
        played.push_back({round, r});
      });
  EXPECT_EQ(match.end, MatchEnd::Played);
  EXPECT_EQ(match.roundsPlayed, 3);
  // The second mover wins each round: program 2 takes rounds 0 and 2 for 6 points, program 1 takes
  // round 1 for 3.
  EXPECT_EQ(match.scores, (std::array{3, 6}));
  EXPECT_EQ(places, (std::vector{0, 1, 2}));
  // An assertion that ends the test, since the loop below indexes three entries.
  ASSERT_EQ(played.size(), 3u);
  for (std::int32_t round = 0; round < 3; ++round) {
    EXPECT_EQ(played[static_cast<std::size_t>(round)].round, round);
    // Three instructions run in every round: the first mover's JMP, the other program's JMP, then
    // the first mover's DAT, which kills it.
    const BattleResult expected{round % 2 == 0 ? std::array{false, true} : std::array{true, false}, false, 0, 3};
    EXPECT_EQ(played[static_cast<std::size_t>(round)].result, expected);
  }
}

TEST(MatchTest, EveryMatchPlaysAtLeastOneRound) {
  const std::unique_ptr<MatchPlayer> player = zunakPlayer(8000);
  const MatchPrograms programs{MatchProgram{kSecondMoverWins}, MatchProgram{kSecondMoverWins}};
  // Zero and negative round counts are raised to one round.
  for (const std::int32_t rounds : {0, -5, 1}) {
    Placement placement(1);
    EXPECT_EQ(playMatch(*player, 8000, programs, rounds, placement).roundsPlayed, 1);
  }
}

TEST(MatchTest, APlacementFailureStopsTheMatch) {
  const std::unique_ptr<MatchPlayer> player = zunakPlayer(8000);
  const MatchPrograms programs{MatchProgram{kSecondMoverWins}, MatchProgram{kSecondMoverWins}};
  const PlaceRound place = [](std::int32_t round) -> std::optional<ProgramAddresses> {
    if (round == 2) {
      return std::nullopt;
    }
    return ProgramAddresses{0, 4000};
  };
  std::int32_t reported = 0;
  const MatchResult match = playMatch(*player, 8000, programs, 5, place, [&reported](std::int32_t, const BattleResult&) {
    ++reported;
  });
  EXPECT_EQ(match.end, MatchEnd::PlacementFailed);
  EXPECT_EQ(match.roundsPlayed, 2);
  EXPECT_EQ(reported, 2);
  // Rounds 0 and 1 keep their points, one win for each program; the round that could not be placed
  // is neither counted nor reported.
  EXPECT_EQ(match.scores, (std::array{3, 3}));

  // A placement that cannot place at all: a core of 199 words.
  const std::unique_ptr<MatchPlayer> small = zunakPlayer(199);
  Placement placement(1);
  EXPECT_EQ(playMatch(*small, 199, programs, 5, placement).end, MatchEnd::PlacementFailed);
}

TEST(MatchTest, ProgramsStartAtTheirOffset) {
  // DAT / JMP $0: started at the JMP, the program loops for the whole battle.
  const std::vector<Instruction> loopsAfterDat{w(DAT, kDir, 0, kDir, 0), w(JMP, kDir, 0, kDir, 0)};
  const std::unique_ptr<Core> core = makeCore(8000);
  // Program 1 is loaded at 300 with offset 1, so it starts on the JMP at 301. Program 2 has no
  // offset and dies on its DAT at 7998; its two words just fit the end of the 8000-word core.
  loadRound(*core, std::array{MatchProgram{loopsAfterDat, 1}, MatchProgram{loopsAfterDat}}, {300, 7998});
  const BattleResult result = core->runBattle(firstMover(0), 2);
  EXPECT_EQ(result.alive, (std::array{true, false}));
  // JMP $0 queues its own address again, so 301 is still waiting when the battle ends.
  EXPECT_EQ(core->queue(0).pop(), 301u);
}

// A dwarf, which bombs every fourth word, against an imp: outcomes and
// lengths that vary with the placement.
std::vector<Instruction> dwarf(std::uint32_t coreSize) {
  // Fields are unsigned, so a jump back by 2 is written as coreSize - 2: from word 2 in a core of
  // 8000, 2 + 7998 wraps to word 0.
  return {w(ADD, kImm, 4, kDir, 3), w(MOV, kDir, 2, kInd, 2), w(JMP, kDir, coreSize - 2, kDir, 0),
          w(DAT, kImm, 0, kImm, 0)};
}
const std::vector<Instruction> kImp{w(MOV, kDir, 0, kDir, 1, Modifier::I)};

struct MatchRecord {
  MatchResult match;
  std::vector<BattleResult> rounds;
};

// Makes its own player, bomber and placement on each call, so that the same core size and seed can
// be replayed on another thread and compared round by round.
MatchRecord recordMatch(std::uint32_t coreSize, std::int32_t seed) {
  const std::unique_ptr<MatchPlayer> player = zunakPlayer(coreSize);
  const std::vector<Instruction> bomber = dwarf(coreSize);
  Placement placement(seed);
  MatchRecord record;
  record.match = playMatch(*player, coreSize, {MatchProgram{bomber}, MatchProgram{kImp}}, 40, placement,
                           [&record](std::int32_t, const BattleResult& result) { record.rounds.push_back(result); });
  return record;
}

TEST(MatchTest, MatchesOfDifferentCoreSizesRunOnTwoThreadsAtOnce) {
  constexpr std::uint32_t kSmall = 8000;
  constexpr std::uint32_t kLarge = 200003;  // large enough to track its writes
  // Both matches run one after the other first, as the reference for the threaded runs.
  const MatchRecord small = recordMatch(kSmall, 11);
  const MatchRecord large = recordMatch(kLarge, 12);
  // The records are worth comparing: both outcomes and several lengths occur.
  std::set<std::int32_t> lengths;
  std::set<std::int32_t> survivors;
  for (const BattleResult& result : small.rounds) {
    lengths.insert(result.executed);
    survivors.insert(result.survivors());
  }
  // At least four different lengths among the 40 rounds; if all rounds were alike, mixed-up state
  // could go unnoticed.
  EXPECT_GT(lengths.size(), 3u);
  EXPECT_EQ(survivors, (std::set<std::int32_t>{1, 2}));

  MatchRecord smallOnThread;
  MatchRecord largeOnThread;
  std::thread first([&smallOnThread] { smallOnThread = recordMatch(kSmall, 11); });
  std::thread second([&largeOnThread] { largeOnThread = recordMatch(kLarge, 12); });
  // Both threads must be joined before their records are read, and before the thread objects are
  // destroyed, which would otherwise terminate the process.
  first.join();
  second.join();
  EXPECT_EQ(smallOnThread.rounds, small.rounds);
  EXPECT_EQ(smallOnThread.match.scores, small.match.scores);
  EXPECT_EQ(largeOnThread.rounds, large.rounds);
  EXPECT_EQ(largeOnThread.match.scores, large.match.scores);
}

}  // namespace
