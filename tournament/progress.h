#pragma once

// The progress line of a long run on a terminal: pairs done of all, rounds
// per second and the time left, redrawn at most a few times a second.

#include <cstdint>
#include <cstdio>

#include "progress_line.h"

class ProgressBar {
 public:
  ProgressBar(std::FILE* stream, std::uint64_t pairs, std::uint64_t rounds);

  // Counts finished rounds and pairs, and redraws the line when it is due.
  void advance(std::uint64_t rounds, std::uint64_t pairs);
  // Redraws the line when it is due.
  void tick();
  // Removes the line.
  void finish();

 private:
  void draw();

  ProgressLine line_;
  std::uint64_t pairs_;
  std::uint64_t rounds_;
  std::uint64_t pairsDone_ = 0;
  std::uint64_t roundsDone_ = 0;
};
