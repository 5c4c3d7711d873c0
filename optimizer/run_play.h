#pragma once

// Plays a tuning run from where its state stands: stage after stage until
// the run is finished, stopped, or (for a shard) its one stage is played.

#include <cstdint>
#include <optional>
#include <string>

#include "failure.h"
#include "pairing.h"
#include "tuner.h"
#include "tuning.h"

// Told about the run as it is played, on the thread that called playRun.
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  // Stage `stage` starts with `candidates` left to play.
  virtual void stageStarted(std::size_t stage, std::uint64_t candidates) = 0;
  // Candidate `index` was played, or skipped because it does not assemble
  // (`skipped`: the first line of its errors). `best` is the best of the
  // stage so far, "1.234 (STEP=3)", or empty before any.
  virtual void candidateDone(std::uint64_t index, const std::optional<std::string>& skipped,
                             const std::string& best) = 0;
  virtual void roundsPlayed(std::uint64_t rounds) = 0;
  // Called every few hundred milliseconds while the run waits for work.
  virtual void tick() {}
  // Whether the run is to stop after the candidate just done.
  virtual bool stopRequested() { return false; }
};

// What a call of playRun played.
struct RunPlay {
  bool interrupted = false;  // stopped by the events, not finished
  std::uint64_t rounds = 0;
  std::uint64_t instructions = 0;
};

// Plays the run's stages from the current one on `threads` threads; with
// `shard`, only that shard of the current stage, which the state then
// records. Fails when the threads' cores cannot be had, and when the run
// has finished without a candidate that assembles.
Result<RunPlay> playRun(Tuning& tuning, const TuningSetup& setup, const std::optional<Shard>& shard,
                        unsigned threads, RunEvents& events);

// The rounds a run still plays from stage `from`, as planned, shared among
// `shards` shards: for the time left.
std::uint64_t roundsLeft(const Tuning& tuning, std::size_t from, std::uint32_t shards);
