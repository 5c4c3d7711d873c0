#pragma once

// The progress line of a tuning run on a terminal: the stage, candidates
// done of those to play, the best so far and the time left, redrawn at most
// a few times a second.

#include <cstdint>
#include <cstdio>
#include <string>

#include "progress_line.h"

class TuningProgress {
 public:
  // `rounds`: the rounds this run plays in all, for the time left.
  TuningProgress(std::FILE* stream, std::uint64_t rounds) : line_(stream), rounds_(rounds) {}

  void startStage(std::size_t stage, std::size_t stages, std::uint64_t candidates);
  void candidateDone(const std::string& best);
  void roundsPlayed(std::uint64_t rounds);
  // Redraws the line when it is due.
  void tick();
  // Removes the line.
  void finish();

 private:
  void draw();

  ProgressLine line_;
  std::uint64_t rounds_;
  std::uint64_t roundsDone_ = 0;
  std::size_t stage_ = 0;
  std::size_t stages_ = 0;
  std::uint64_t candidates_ = 0;
  std::uint64_t candidatesDone_ = 0;
  std::string best_;
};
