/*
 * Adds up finished rounds and pairs and, whenever line_ reports that a redraw is due, rebuilds the
 * whole line from those sums.
 */
#include "progress.h"

#include <string>

namespace {

constexpr int kBarWidth = 24;

}  // namespace

ProgressBar::ProgressBar(std::FILE* stream, std::uint64_t pairs, std::uint64_t rounds)
    : line_(stream), pairs_(pairs), rounds_(rounds) {}

void ProgressBar::advance(std::uint64_t rounds, std::uint64_t pairs) {
  roundsDone_ += rounds;
  pairsDone_ += pairs;
  tick();
}

void ProgressBar::tick() {
  if (line_.due()) {
    draw();
  }
}

void ProgressBar::draw() {
  const double rate = line_.rate(roundsDone_);
  const double fraction = rounds_ == 0 ? 1.0 : static_cast<double>(roundsDone_) / static_cast<double>(rounds_);
  // The difference is unsigned, so the rounds given to advance() must not add up to more than
  // rounds_; a rate of 0 shows "?" instead of dividing by it.
  const std::string left = rate > 0 ? durationText(static_cast<double>(rounds_ - roundsDone_) / rate) : "?";
  char counts[96];
  std::snprintf(counts, sizeof counts, " %llu/%llu pairs  %.0f rounds/s  ", static_cast<unsigned long long>(pairsDone_),
                static_cast<unsigned long long>(pairs_), rate);
  line_.show(progressBar(fraction, kBarWidth) + counts + left + " left");
}

void ProgressBar::finish() { line_.finish(); }
