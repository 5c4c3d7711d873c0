// A pair's match in the tournament is Zunak's match with the pair's seed s:
// the same placements, the same first moves and the same outcomes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>
#include <sstream>

#include "match.h"
#include "match_rules.h"
#include "pair_seed.h"
#include "placement.h"
#include "round_player.h"
#include "test_warriors.h"

namespace {

using tournament_test::sample;
using tournament_test::samples;

// Both ways of playing fill this record, so two matches can be compared field by field. The
// numbers start at zero because playAsTournament adds to them round by round.
struct ZunakMatch {
  std::string lines;  // the outcome lines Zunak prints, one per round
  std::array<std::int32_t, 2> scores{};
  std::uint64_t instructions = 0;
};

// The match as Zunak plays it, with its generator seeded with s.
ZunakMatch playAsZunak(const Warrior& first, const Warrior& second, std::int32_t s, std::uint32_t coreSize,
                       std::int32_t rounds) {
  const std::unique_ptr<MatchPlayer> player = MatchRules::zunak(coreSize).player();
  Placement placement(s);
  const MatchPrograms programs{MatchProgram{first.words, first.start}, MatchProgram{second.words, second.start}};
  ZunakMatch match;
  std::ostringstream lines;
  // One placement generator serves the whole match, so a later round's placement depends on the
  // draws before it. The callback gathers the text and the instruction total as the battles end.
  const MatchResult result =
      playMatch(*player, coreSize, programs, rounds, placement, [&](std::int32_t, const BattleResult& battle) {
        writeOutcome(lines, battle, 2);
        match.instructions += static_cast<std::uint64_t>(battle.executed);
      });
  // As an EXPECT this records a match that ended in another way and still returns what was
  // gathered.
  EXPECT_EQ(result.end, MatchEnd::Played);
  match.lines = lines.str();
  match.scores = result.scores;
  return match;
}

// Plays the same match by the tournament's path: play() gives one battle at a time, roundResult()
// reduces it to an outcome and an instruction count, and the text and scores are rebuilt here from
// those.
ZunakMatch playAsTournament(const Warrior& first, const Warrior& second, std::int32_t s, std::uint32_t coreSize,
                            std::int32_t rounds) {
  const MatchRules zunakRules = MatchRules::zunak(coreSize);
  const std::unique_ptr<MatchPlayer> player = zunakRules.player();
  const std::unique_ptr<MatchRounds> pairMatch = zunakRules.match(
      {MatchProgram{first.words, first.start}, MatchProgram{second.words, second.start}}, s, rounds);
  ZunakMatch match;
  for (std::int32_t round = 0; round < rounds; ++round) {
    const RoundResult result = roundResult(pairMatch->play(*player));
    match.instructions += result.instructions;
    // These strings must equal writeOutcome's text byte for byte, line breaks included. A win is
    // worth 3 points and a draw 1 to both: 5 wins, 4 losses and 3 draws in 12 rounds give 18 to
    // 15.
    switch (result.outcome) {
      case Outcome::FirstWins:
        match.lines += "Program #1 has won the match!\n";
        match.scores[0] += 3;
        break;
      case Outcome::SecondWins:
        match.lines += "Program #2 has won the match!\n";
        match.scores[1] += 3;
        break;
      case Outcome::Draw:
        match.lines += "The match was a draw between Program #1\n   and Program #2.\n";
        match.scores[0] += 1;
        match.scores[1] += 1;
        break;
    }
  }
  return match;
}

void expectSameMatch(const Warrior& first, const Warrior& second, std::int32_t s, std::uint32_t coreSize,
                     std::int32_t rounds) {
  // The seed s and core size in the trace are enough to replay a failing match, as the loops of
  // the callers do not show in a failure.
  SCOPED_TRACE(first.name + " against " + second.name + ", s " + std::to_string(s) + ", core size " +
               std::to_string(coreSize));
  const ZunakMatch zunak = playAsZunak(first, second, s, coreSize, rounds);
  const ZunakMatch tournament = playAsTournament(first, second, s, coreSize, rounds);
  EXPECT_EQ(tournament.lines, zunak.lines);
  EXPECT_EQ(tournament.scores, zunak.scores);
  EXPECT_EQ(tournament.instructions, zunak.instructions);
}

TEST(PairMatchTest, EveryPairOfTheSamplesPlaysZunaksMatch) {
  const std::vector<Warrior> warriors = samples();
  for (const Warrior& first : warriors) {
    for (const Warrior& second : warriors) {
      // Comparing addresses works because both loops refer to elements of the same vector. Both
      // orders of a pair are played, with seeds of their own, since pairSeed depends on the order.
      if (&first != &second) {
        expectSameMatch(first, second, pairSeed(7, first, second), 8000, 12);
      }
    }
  }
}

TEST(PairMatchTest, SmallAndOddCoresPlaceAsZunakDoes) {
  // 200: the drawn address is always 100; below 199 it wraps around the core.
  for (std::uint32_t coreSize : {200u, 150u, 7u, 1000u}) {
    const Warrior bomber = sample("bomber", coreSize);
    const Warrior scanner = sample("scanner", coreSize);
    // The first two seeds are the ends of the range that pairSeed gives, 1 and 2^31 - 2.
    for (std::int32_t s : {1, 2147483646, 123456789}) {
      expectSameMatch(bomber, scanner, s, coreSize, 6);
      expectSameMatch(scanner, bomber, s, coreSize, 6);
    }
  }
}

TEST(PairMatchTest, RoundsAlternateSidesAndTheDrawnProgramMovesFirst) {
  MatchPlacements placements(42, 8000);
  for (std::int32_t round = 0; round < 6; ++round) {
    const RoundSetup setup = placements.next().value();
    // Round 0 puts program 0 at the drawn address and program 1 at address 0; round 1 swaps them.
    // The drawn address keeps 100 cells from both ends of the core, so at most 8000 - 100 = 7900.
    const int drawn = round % 2;  // Program #1 sits at the drawn address in even rounds
    EXPECT_EQ(setup.first, drawn);
    EXPECT_EQ(setup.load[1 - drawn], 0u);
    EXPECT_GE(setup.load[drawn], 100u);
    EXPECT_LE(setup.load[drawn], 7900u);
  }
  // At core size 199 the range would run from 100 to 199 - 100 = 99, which holds no address, so
  // there is no setup to return.
  EXPECT_FALSE(MatchPlacements(42, 199).next());
}

// roundSetup starts from s on each call, while placements carries its state on. next() must
// therefore run exactly once per pass for the two to name the same round.
TEST(PairMatchTest, RoundSetupSkipsToTheRoundAsked) {
  MatchPlacements placements(99, 8000);
  for (std::int32_t round = 0; round < 5; ++round) {
    const RoundSetup expected = placements.next().value();
    const RoundSetup got = roundSetup(99, 8000, round).value();
    EXPECT_EQ(got.load, expected.load);
    EXPECT_EQ(got.first, expected.first);
  }
}

TEST(PairSeedTest, FollowsContentsNotNamesOrOrder) {
  const Warrior bomber = sample("bomber");
  const Warrior scanner = sample("scanner");
  Warrior renamed = bomber;
  renamed.name = "other";
  renamed.file = "elsewhere/other.obj";
  EXPECT_EQ(pairSeed(5, renamed, scanner), pairSeed(5, bomber, scanner));

  Warrior moved = bomber;
  moved.start = 1;
  // The stored hash does not follow a change of start by itself, so it is computed again here. The
  // renamed copy above keeps its hash, as name and file are no part of it.
  moved.hash = contentHash(moved.words, moved.start);
  EXPECT_NE(pairSeed(5, moved, scanner), pairSeed(5, bomber, scanner));
  EXPECT_NE(pairSeed(6, bomber, scanner), pairSeed(5, bomber, scanner));
  // Swapping the warriors gives another s, so callers must pass a pair in its canonical order to
  // get the seed of its match.
  EXPECT_NE(pairSeed(5, scanner, bomber), pairSeed(5, bomber, scanner));
}

TEST(PairSeedTest, LiesInTheGeneratorsRange) {
  // The extreme hashes and seeds still give a usable seed, never 0.
  for (std::uint64_t seed : {0ull, 1ull, ~0ull}) {
    for (std::uint64_t hash : {0ull, ~0ull, 0x8000000000000000ull}) {
      // Passing ~hash as the second hash pairs all zeros with all ones, and the other way round.
      const std::int32_t s = pairSeed(seed, hash, ~hash);
      EXPECT_GE(s, 1);
      EXPECT_LE(s, 2147483646);
    }
  }
}

TEST(PairSeedTest, ContentHashIsFnv1aOfTheRecordsAndStart) {
  // No words and start 0: FNV-1a of four zero bytes.
  EXPECT_EQ(contentHash({}, 0), 0x4d25767f9dce13f5ull);
  EXPECT_EQ(hashText(0x4d25767f9dce13f5ull), "4d25767f9dce13f5");
  // The same two values in swapped fields must hash differently, so a field's position counts as
  // well as its value.
  EXPECT_NE(contentHash({Instruction{1, 0}}, 0), contentHash({Instruction{0, 1}}, 0));
}

}  // namespace
