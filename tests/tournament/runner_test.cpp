#include "runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "melee_run.h"
#include "pairing.h"
#include "play_settings.h"
#include "rules.h"
#include "test_warriors.h"

namespace {

// Records every round as the observer sees it.
class Recorder : public RunObserver {
 public:
  // Returning false asks the runner to stop: with stopAfter 2 the first call returns true and the
  // second false. Nothing here is locked, so calls must not overlap.
  bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
    for (const RoundRecord& record : rounds) {
      log += std::to_string(pairIndex) + ":" + std::to_string(record.round) + ":" +
             std::to_string(record.setup.load[0]) + "," + std::to_string(record.setup.load[1]) + ":" +
             std::to_string(static_cast<int>(record.result.outcome)) + ":" +
             std::to_string(record.result.instructions) + "\n";
    }
    ++calls;
    return calls < stopAfter;
  }
  std::string log;
  int calls = 0;
  int stopAfter = 1 << 30;
};

std::string summary(const std::vector<PairResult>& results) {
  std::string text;
  for (const PairResult& pair : results) {
    text += std::to_string(pair.a) + "-" + std::to_string(pair.b) + " s" + std::to_string(pair.s) + " " +
            std::to_string(pair.winsA) + "/" + std::to_string(pair.winsB) + "/" + std::to_string(pair.draws) + " " +
            std::to_string(pair.instructions) + "\n";
  }
  return text;
}

TEST(RunnerTest, ResultsAndRoundOrderDoNotDependOnThreads) {
  const std::vector<Warrior> warriors = tournament_test::samples();
  const std::vector<Pair> pairs = canonicalPairs(warriors.size(), std::nullopt);
  // 40 rounds: the last chunk of a match is a short one.
  MatchPlan plan{.seed = 3, .rounds = 40, .coreSize = 8000, .threads = 1};
  Recorder single;
  const std::string expected = summary(playMatches(warriors, pairs, plan, single).value());
  for (unsigned threads : {2u, 5u}) {
    SCOPED_TRACE(threads);
    plan.threads = threads;
    Recorder several;
    EXPECT_EQ(summary(playMatches(warriors, pairs, plan, several).value()), expected);
    // The logs hold load addresses and instruction counts too, so placement and order must match,
    // not just the totals.
    EXPECT_EQ(several.log, single.log);
  }
  // Every round is reported once, pair by pair in order.
  std::string inOrder;
  for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
    for (int round = 0; round < 40; ++round) {
      inOrder += std::to_string(pair) + ":" + std::to_string(round) + ":";
    }
  }
  std::string reported;
  for (std::size_t line = 0; line < single.log.size();) {
    // Finds the second colon of the line, so that a line starting 3:17:0,4000 is cut to 3:17:
    // before the comparison.
    const std::size_t second = single.log.find(':', single.log.find(':', line) + 1);
    reported += single.log.substr(line, second + 1 - line);
    line = single.log.find('\n', line) + 1;
  }
  EXPECT_EQ(reported, inOrder);
}

// Under the '94 rules a match is played whole on one thread, its P-space
// carried from round to round; its rounds and the checkpoints between them
// are the same on any number of threads.
TEST(RunnerTest, HillMatchesAndTheirCheckpointsDoNotDependOnThreads) {
  class CheckpointLog : public Recorder {
   public:
    bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
      for (const RoundRecord& record : rounds) {
        if (const std::shared_ptr<const Match94Checkpoint>& at = record.checkpoint) {
          checkpoints += std::to_string(pairIndex) + ":" + std::to_string(at->round) + ":" +
                         std::to_string(at->random) + ":" + std::to_string(at->results[0]) + "," +
                         std::to_string(at->results[1]) + ":" + std::to_string(at->cells[0].size()) + "," +
                         std::to_string(at->cells[1].size()) + "\n";
        }
      }
      return Recorder::roundsPlayed(pairIndex, rounds);
    }
    std::string checkpoints;
  };
  const PlaySettings rules{*findHill("tiny"), "--hill tiny"};
  std::vector<std::string> paths;
  for (const char* name : {"paper", "stone", "switcher", "lantern"}) {
    paths.push_back(std::string(SAMPLES_DIR) + "/94/" + name + ".red");
  }
  const WarriorLoad load = loadWarriors(paths, rules);
  ASSERT_TRUE(load.errors.empty());
  const std::vector<Pair> pairs = canonicalPairs(load.warriors.size(), std::nullopt);
  MatchPlan plan{
      .seed = 5, .rounds = 60, .coreSize = 800, .threads = 1, .hill = rules.settings, .checkpointEvery = 25};
  CheckpointLog single;
  const std::string expected = summary(playMatches(load.warriors, pairs, plan, single).value());
  // At most two calls per match (the rounds come in batches of 32 while the
  // match is played; the collector may take both batches at once when it
  // wakes late), with a checkpoint before rounds 0, 25 and 50.
  EXPECT_GE(single.calls, static_cast<int>(pairs.size()));
  EXPECT_LE(single.calls, static_cast<int>(2 * pairs.size()));
  EXPECT_EQ(std::count(single.checkpoints.begin(), single.checkpoints.end(), '\n'),
            static_cast<std::ptrdiff_t>(3 * pairs.size()));
  plan.threads = 4;
  CheckpointLog several;
  EXPECT_EQ(summary(playMatches(load.warriors, pairs, plan, several).value()), expected);
  EXPECT_EQ(several.log, single.log);
  EXPECT_EQ(several.checkpoints, single.checkpoints);
}

// A match played whole keeps only so many rounds for the collector: on
// several threads, the workers whose matches run ahead of the oldest one
// wait for it, with the same rounds in the same order, and a run stopped
// meanwhile ends.
TEST(RunnerTest, HillMatchesAheadOfTheOldestWaitForIt) {
  const PlaySettings rules{*findHill("tiny"), "--hill tiny"};
  std::vector<std::string> paths;
  for (const char* name : {"paper", "stone", "lantern"}) {
    paths.push_back(std::string(SAMPLES_DIR) + "/94/" + name + ".red");
  }
  const WarriorLoad load = loadWarriors(paths, rules);
  ASSERT_TRUE(load.errors.empty());
  const std::vector<Pair> pairs = canonicalPairs(load.warriors.size(), std::nullopt);
  MatchPlan plan{.seed = 9, .rounds = 300, .coreSize = 800, .threads = 1, .hill = rules.settings};
  Recorder single;
  const std::string expected = summary(playMatches(load.warriors, pairs, plan, single).value());
  plan.threads = 3;
  plan.mostKeptRounds = 40;
  Recorder several;
  EXPECT_EQ(summary(playMatches(load.warriors, pairs, plan, several).value()), expected);
  EXPECT_EQ(several.log, single.log);
  Recorder stopping;
  stopping.stopAfter = 4;
  playMatches(load.warriors, pairs, plan, stopping);
  EXPECT_EQ(stopping.calls, 4);
}

TEST(RunnerTest, AddingAWarriorLeavesTheOtherPairsAlone) {
  std::vector<Warrior> warriors = tournament_test::samples();
  const Warrior last = warriors.back();
  warriors.pop_back();
  const MatchPlan plan{.seed = 11, .rounds = 10, .coreSize = 8000, .threads = 2};
  Recorder fewer;
  const std::vector<PairResult> before =
      playMatches(warriors, canonicalPairs(warriors.size(), std::nullopt), plan, fewer).value();
  warriors.push_back(last);
  Recorder more;
  std::vector<PairResult> after =
      playMatches(warriors, canonicalPairs(warriors.size(), std::nullopt), plan, more).value();
  // The sixth warrior appends 5 pairs to the first 10, so cutting the 15 results back to 10 leaves
  // the pairs that both runs share.
  after.resize(before.size());
  EXPECT_EQ(summary(after), summary(before));
}

// A worker that throws stops the run, and the collecting thread throws what
// it threw: no round can be placed in a core of the placement margin, where
// every worker's placement throws. So does an observer that throws, while the
// workers wait for it to collect.
TEST(RunnerTest, WhatAThreadThrowsReachesTheCaller) {
  const std::vector<Warrior> warriors = tournament_test::samples();
  const std::vector<Pair> pairs = canonicalPairs(warriors.size(), std::nullopt);
  const MatchPlan unplaceable{.seed = 1, .rounds = 200, .coreSize = rules::kPlacementMargin, .threads = 3};
  Recorder recorder;
  EXPECT_THROW(playMatches(warriors, pairs, unplaceable, recorder), std::bad_optional_access);
  EXPECT_EQ(recorder.calls, 0);

  class Throwing : public RunObserver {
   public:
    bool roundsPlayed(std::size_t, std::span<const RoundRecord>) override { throw std::runtime_error("full"); }
  } throwing;
  const MatchPlan plan{.seed = 1, .rounds = 1000, .coreSize = 8000, .threads = 3};
  EXPECT_THROW(playMatches(warriors, pairs, plan, throwing), std::runtime_error);
}

// So does a melee thread: here the rounds log's, for battles spread whole
// over the threads.
TEST(RunnerTest, WhatAMeleeThreadThrowsReachesTheCaller) {
  const PlaySettings rules{*findHill("tiny"), "--hill tiny"};
  std::vector<std::string> paths;
  for (const char* name : {"paper", "stone", "lantern"}) {
    paths.push_back(std::string(SAMPLES_DIR) + "/94/" + name + ".red");
  }
  const WarriorLoad load = loadWarriors(paths, rules);
  ASSERT_TRUE(load.errors.empty());
  MeleePlan plan;
  plan.settings = rules.settings;
  plan.points = {0, 1, 2, 6};
  plan.rounds = 50;
  plan.threads = 3;
  const std::vector<std::vector<std::uint32_t>> battles{{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
  int calls = 0;
  const MeleeLog log = [&](std::string_view) {
    ++calls;
    throw std::runtime_error("full");
  };
  EXPECT_THROW(playMelees(load.warriors, battles, plan, log), std::runtime_error);
  EXPECT_GE(calls, 1);
}

TEST(RunnerTest, AnObserverCanStopTheRun) {
  const std::vector<Warrior> warriors = tournament_test::samples();
  Recorder recorder;
  recorder.stopAfter = 2;
  const MatchPlan plan{.seed = 1, .rounds = 100, .coreSize = 8000, .threads = 2};
  playMatches(warriors, canonicalPairs(warriors.size(), std::nullopt), plan, recorder);
  // A call covers rounds of one pair, so a full run of 15 pairs would make at least 15 calls.
  // Exactly 2 shows that none follows the refusal.
  EXPECT_EQ(recorder.calls, 2);
}

TEST(PairingTest, CanonicalOrderAppendsPairsForAppendedWarriors) {
  // The order goes by the second warrior of a pair, so warrior 3 only adds pairs at the end.
  const std::vector<Pair> roundRobin{{0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}};
  EXPECT_EQ(canonicalPairs(4, std::nullopt), roundRobin);
  // With 2 given, warriors 0 and 1 each meet 2, 3 and 4, and the order goes by the first warrior
  // instead.
  const std::vector<Pair> against{{0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}};
  EXPECT_EQ(canonicalPairs(5, 2), against);
  EXPECT_TRUE(canonicalPairs(1, std::nullopt).empty());
}

TEST(PairingTest, ShardsTakeEveryNthPairAndCountsMatch) {
  // Round robins and --against, split into more and fewer shards than pairs.
  for (const auto& [count, against] : {std::pair<std::size_t, std::optional<std::size_t>>{7, std::nullopt},
                                       {5, 2}, {4, 4}, {1, std::nullopt}}) {
    const std::vector<Pair> all = canonicalPairs(count, against);
    EXPECT_EQ(pairCount(count, against), all.size());
    for (std::uint32_t shards : {1u, 3u, 30u}) {
      std::vector<Pair> dealt;
      for (std::uint32_t index = 1; index <= shards; ++index) {
        const std::vector<Pair> part = shardPairs(count, against, Shard{index, shards});
        for (std::size_t k = 0; k < part.size(); ++k) {
          // Shard numbers start at 1 and positions at 0: shard 2 of 3 holds positions 1, 4, 7 and
          // so on. The bound is asserted before the next line indexes all.
          ASSERT_LT(index - 1 + k * shards, all.size());
          EXPECT_EQ(part[k], all[index - 1 + k * shards]);
        }
        dealt.insert(dealt.end(), part.begin(), part.end());
      }
      // No position belongs to two shards, so an equal total means that each pair was dealt
      // exactly once.
      EXPECT_EQ(dealt.size(), all.size());
    }
  }
}

TEST(PairingTest, ShardsSplitThePairOrderModuloTheirCount) {
  const Shard third = parseShard("3/4").value();
  EXPECT_EQ(third, (Shard{3, 4}));
  EXPECT_EQ(shardText(third), "3/4");
  // holds takes a position counted from 0: 2 and 6 both leave 2 modulo 4, which is shard 3, while
  // 3 falls to shard 4.
  EXPECT_TRUE(third.holds(2));
  EXPECT_TRUE(third.holds(6));
  EXPECT_FALSE(third.holds(3));
  for (const char* bad : {"", "1", "0/4", "5/4", "1/0", "-1/4", "1/4x", "a/b", "1//4", " 1/4", "1/99999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseShard(bad));
  }
}

}  // namespace

namespace {

// The rounds of warrior `w` of a battle that were played.
std::int64_t roundsPlayed(const MeleeBattle& battle, std::size_t w) {
  std::int64_t rounds = battle.tallies[w].losses;
  for (const std::int64_t survived : battle.tallies[w].survivedWith) {
    rounds += survived;
  }
  return rounds;
}

// A stop ends a run of battles of many between two rounds: one set before
// the run plays no round, whether a lone battle is played whole or spread
// in blocks over threads; one set when the first battle of a tournament of
// melees is done leaves the next unplayed.
TEST(MeleeRunTest, AStopEndsTheBattlesBetweenRounds) {
  const std::vector<Warrior> warriors = tournament_test::samples();
  MeleePlan plan;
  plan.settings = *findHill("94nop");
  plan.points = {0, 8, 3, 2, 1};
  plan.rounds = 40;
  plan.seed = 5;
  std::atomic<bool> stop{true};
  plan.stop = &stop;
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    plan.threads = threads;
    const Result<std::vector<MeleeBattle>> played = playMelees(warriors, {{0, 2, 3, 4}}, plan);
    ASSERT_TRUE(played.ok());
    EXPECT_EQ(roundsPlayed(played.value().front(), 0), 0);
  }

  stop = false;
  plan.threads = 1;
  int logged = 0;
  const Result<std::vector<MeleeBattle>> played =
      playMelees(warriors, {{0, 2, 3, 4}, {1, 2, 3, 5}}, plan, [&](std::string_view) {
        ++logged;
        stop = true;
      });
  ASSERT_TRUE(played.ok());
  EXPECT_EQ(logged, 1);
  EXPECT_EQ(roundsPlayed(played.value()[0], 0), 40);
  EXPECT_EQ(roundsPlayed(played.value()[1], 0), 0);
}

}  // namespace
