#pragma once

// Plays the stages of a tuning run on the tournament runner: each candidate
// is assembled from the warrior's source with its values set, then plays
// one match against every benchmark warrior, all matches from the same
// first random value. Candidates are assembled and played in batches, so
// that memory does not grow with the grid.

#include <cstdint>
#include <string>
#include <vector>

#include "failure.h"
#include "pairing.h"
#include "tuning.h"
#include "warrior.h"

// What a run plays with besides its state.
struct TuningSetup {
  PlaySettings rules;       // without values
  std::string source;  // the warrior's text
  std::vector<Warrior> bench;
};

// Told about a stage as it is played, on the thread that called playStage.
class TuningObserver {
 public:
  virtual ~TuningObserver() = default;
  // Candidate `index` has played the stage (its result is in the state) or
  // was skipped; returning false stops the run after it.
  virtual bool candidateDone(std::uint64_t index) = 0;
  // Rounds and instructions played since the last call.
  virtual void roundsPlayed(std::uint64_t rounds, std::uint64_t instructions) = 0;
  // Called every few hundred milliseconds while the run waits for work.
  virtual void tick() {}
};

// The candidate with these values, or its assembler's messages.
struct CandidateLoad {
  std::optional<Warrior> warrior;
  std::vector<std::string> errors;
};
CandidateLoad loadCandidate(const TuningSetup& setup, const TuningSettings& settings,
                            const std::vector<std::int64_t>& values);

// The candidates of stage `stage` that `shard` plays and that are not yet
// played or skipped, in increasing order.
std::vector<std::uint64_t> candidatesLeft(const Tuning& tuning, std::size_t stage, const Shard& shard);

// Plays `candidates` in stage `stage` on `threads` threads, adding each
// result to `tuning` as it comes. Returns whether every one was played (not
// when the observer stopped the run), or a failure when the threads' cores
// cannot be had.
Result<bool> playStage(const TuningSetup& setup, Tuning& tuning, std::size_t stage,
                       const std::vector<std::uint64_t>& candidates, unsigned threads, TuningObserver& observer);
