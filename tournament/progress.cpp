/*
 * Draws a one-line progress bar that overwrites itself. advance() adds to the running totals and
 * passes through tick(), which limits how often the line is redrawn; draw() derives rate and
 * remaining time from the totals and the start time, and finish() erases the line if one was
 * drawn.
 */
#include "progress.h"

#include <string>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr int kBarWidth = 24;

// Rounds to the nearest second: 59.6 gives 1:00, and 3725.4 gives 1:02:05.
std::string duration(double seconds) {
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

ProgressBar::ProgressBar(std::FILE* stream, std::uint64_t pairs, std::uint64_t rounds)
    : stream_(stream), pairs_(pairs), rounds_(rounds) {}

void ProgressBar::advance(std::uint64_t rounds, std::uint64_t pairs) {
  roundsDone_ += rounds;
  pairsDone_ += pairs;
  tick();
}

void ProgressBar::tick() {
  const Clock::time_point now = Clock::now();
  if (now - drawn_ >= kRedrawInterval) {
    drawn_ = now;
    draw();
  }
}

void ProgressBar::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  const double rate = seconds > 0 ? static_cast<double>(roundsDone_) / seconds : 0.0;
  const double fraction = rounds_ == 0 ? 1.0 : static_cast<double>(roundsDone_) / static_cast<double>(rounds_);
  const int filled = static_cast<int>(fraction * kBarWidth);
  // Half the rounds done gives 12 of 24 '#'; resize() fills the rest with dots.
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  // Until a round is finished the rate is 0, which cannot be divided by.
  const std::string left = rate > 0 ? duration(static_cast<double>(rounds_ - roundsDone_) / rate) : "?";
  // Erasing to the end of the line removes the tail of a longer earlier text.
  std::fprintf(stream_, "\r[%s] %llu/%llu pairs  %.0f rounds/s  %s left\033[K", bar.c_str(),
               static_cast<unsigned long long>(pairsDone_), static_cast<unsigned long long>(pairs_), rate,
               left.c_str());
  std::fflush(stream_);
  shown_ = true;
}

void ProgressBar::finish() {
  if (shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
  }
}
