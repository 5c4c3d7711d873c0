#pragma once

// Plays the matches of a tournament on worker threads. The rounds of every
// match are cut into chunks; workers take chunks in order, each playing on a
// core of its own, and the calling thread collects the finished chunks in
// the same order. Only a bounded window of chunks is in flight, so memory
// grows with the threads, not with the pairs, and the results do not depend
// on the number of threads. The matches are played through the interface of
// the plan's rules (match_rules.h), which cuts each match into its chunks:
// a few dozen rounds each where the rounds stand alone (the '88-style
// rules), so that a long match spreads over the threads; a whole match where
// a round depends on the ones before it (the '94 rules' P-space), played in
// order on one thread. A chunk's rounds are handed to the collector in
// batches while it is played, and a chunk keeps only a bounded number of
// them, so memory does not grow with the rounds either: a whole match that
// runs far ahead of the oldest chunk in flight waits for it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "failure.h"
#include "hill_settings.h"
#include "match94.h"
#include "pair_seed.h"
#include "pairing.h"
#include "results.h"
#include "round_player.h"
#include "round_statistics.h"
#include "warrior.h"

struct RoundRecord {
  std::int32_t round = 0;  // from 0
  RoundSetup setup;
  RoundResult result;
  // Under the '94 rules with MatchPlan::checkpointEvery: where the match
  // stood before this round, on the rounds that are multiples of it.
  std::shared_ptr<const Match94Checkpoint> checkpoint;
  // With MatchPlan::statistics: what each warrior did in the round.
  std::optional<RoundStatistics> statistics;
};

// Told about the progress of a run, always on the thread that called
// playMatches and in canonical order.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // The next rounds of the match of pair `pairIndex` (an index into the
  // pairs that playMatches was given). Returning false stops the run.
  virtual bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) = 0;
  // Called every few hundred milliseconds while the run waits for work.
  virtual void tick() {}
};

struct MatchPlan {
  std::uint64_t seed = 0;
  std::int32_t rounds = 1;
  std::uint32_t coreSize = 0;
  unsigned threads = 1;
  // The '94 rules' settings (with settingsFault none, and coreSize the
  // settings' core size); unset for the '88-style rules.
  std::optional<HillSettings> hill = std::nullopt;
  // The first random value of every pair's match (1 ... 2^31 - 2), which
  // only the '94 rules take from outside; unset: each pair's own pairSeed.
  std::optional<std::int32_t> placementSeed = std::nullopt;
  // When set and it becomes true, every worker ends its match between two
  // rounds and the run ends as if the observer had stopped it (the rounds
  // already played are still told).
  const std::atomic<bool>* stop = nullptr;
  // When above 0, under rules that have checkpoints (the '94 rules): the
  // rounds whose number is a multiple of it carry the match's checkpoint
  // (RoundRecord::checkpoint).
  std::int32_t checkpointEvery = 0;
  // The most played rounds that a chunk keeps until the calling thread has
  // taken them; a worker this far ahead of the oldest chunk in flight waits.
  // It bounds the memory of long matches played whole (the '94 rules') at
  // some 3 MB per chunk in flight (more with statistics), and lets matches
  // of up to this many rounds play side by side on all threads.
  std::size_t mostKeptRounds = std::size_t{1} << 16;
  // Count each round's statistics (RoundRecord::statistics), playing every
  // round observed: slower, with the same results.
  bool statistics = false;
};

// Plays the match of every pair (their `s` follows from the plan's seed, or
// is the placement seed) and returns the results in the order of `pairs`.
// The rounds must be placeable (MatchRules::canPlace). Returns the results
// gathered so far if the observer stops the run, and a failure when the
// threads' cores cannot be had. What a worker throws (std::bad_alloc) stops
// the run and is thrown here once every worker has ended.
Result<std::vector<PairResult>> playMatches(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs,
                                    const MatchPlan& plan, RunObserver& observer);
