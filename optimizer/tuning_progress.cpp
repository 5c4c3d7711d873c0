/*
 * Holds the counts behind a run's progress line and redraws it when ProgressLine says it is due.
 * Starting a stage resets the candidate counts and the best, while the rounds add up over the
 * whole run, so the bar and the time left span all stages.
 */
#include "tuning_progress.h"

namespace {

constexpr int kBarWidth = 20;

}  // namespace

void TuningProgress::startStage(std::size_t stage, std::size_t stages, std::uint64_t candidates) {
  stage_ = stage;
  stages_ = stages;
  candidates_ = candidates;
  candidatesDone_ = 0;
  best_.clear();
  tick();
}

void TuningProgress::candidateDone(const std::string& best) {
  ++candidatesDone_;
  best_ = best;
  tick();
}

void TuningProgress::roundsPlayed(std::uint64_t rounds) { roundsDone_ += rounds; }

void TuningProgress::tick() {
  if (line_.due()) {
    draw();
  }
}

void TuningProgress::draw() {
  const double rate = line_.rate(roundsDone_);
  // A run with no rounds shows a full bar instead of dividing by zero.
  const double fraction = rounds_ == 0 ? 1.0 : static_cast<double>(roundsDone_) / static_cast<double>(rounds_);
  const std::string left =
      rate > 0 && rounds_ > roundsDone_ ? durationText(static_cast<double>(rounds_ - roundsDone_) / rate) : "?";
  line_.show(progressBar(fraction, kBarWidth) + " stage " + std::to_string(stage_ + 1) + "/" + std::to_string(stages_) +
             "  " + std::to_string(candidatesDone_) + "/" + std::to_string(candidates_) + " candidates  best " +
             (best_.empty() ? "-" : best_) + "  " + left + " left");
}

void TuningProgress::finish() { line_.finish(); }
