/*
 * Counts what a run reports and draws it as one terminal line that overwrites itself. startStage
 * and candidateDone update the counters and then call tick, which draws only when the redraw
 * interval has passed; roundsPlayed only counts. Rounds are not reset between stages, because the
 * bar and the time left cover the whole run.
 */
#include "tuning_progress.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr int kBarWidth = 20;

std::string duration(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60; 3725 gives
  // 1:02:05.
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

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
  const Clock::time_point now = Clock::now();
  if (now - drawn_ >= kRedrawInterval) {
    drawn_ = now;
    draw();
  }
}

void TuningProgress::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const double rate = seconds > 0 ? static_cast<double>(roundsDone_) / seconds : 0.0;
  // Capped at 1 so that the bar keeps its width when more rounds come in than were planned.
  const double fraction =
      rounds_ == 0 ? 1.0 : std::min(1.0, static_cast<double>(roundsDone_) / static_cast<double>(rounds_));
  std::string bar(static_cast<std::size_t>(fraction * kBarWidth), '#');
  bar.resize(kBarWidth, '.');
  // The subtraction is unsigned and the rate a divisor, so both are checked first.
  const std::string left =
      rate > 0 && rounds_ > roundsDone_ ? duration(static_cast<double>(rounds_ - roundsDone_) / rate) : "?";
  // The line returns to column 1 and ends by clearing the rest, which removes what a longer line
  // left behind.
  std::fprintf(stream_, "\r[%s] stage %zu/%zu  %llu/%llu candidates  best %s  %s left\033[K", bar.c_str(), stage_ + 1,
               stages_, static_cast<unsigned long long>(candidatesDone_),
               static_cast<unsigned long long>(candidates_), best_.empty() ? "-" : best_.c_str(), left.c_str());
  std::fflush(stream_);
  shown_ = true;
}

void TuningProgress::finish() {
  if (shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
  }
}
