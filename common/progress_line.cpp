/*
 * Formats and draws a status line that is rewritten in place on a stream. show() draws whenever it
 * is called, so the pacing rests on asking due() first; finish() erases the line only if show()
 * ran.
 */
#include "progress_line.h"

#include <algorithm>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

}  // namespace

std::string durationText(double seconds) {
  // Rounded before the hour test, so 3599.5 becomes 3600 and prints as 1:00:00.
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string progressBar(double fraction, int width) {
  const auto places = static_cast<std::size_t>(std::max(width, 0));
  // Truncated, so 0.99 of 10 places fills 9; the clamp keeps places - filled from wrapping below
  // zero.
  const auto filled = static_cast<std::size_t>(std::clamp(fraction, 0.0, 1.0) * static_cast<double>(places));
  std::string bar = "[";
  bar.append(filled, '#');
  bar.append(places - filled, '.');
  return bar + "]";
}

double ProgressLine::rate(std::uint64_t done) const {
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  return seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
}

bool ProgressLine::due() {
  const Clock::time_point now = Clock::now();
  if (now - drawn_ < kRedrawInterval) {
    return false;
  }
  drawn_ = now;
  return true;
}

void ProgressLine::show(std::string_view text) {
  std::fputc('\r', stream_);
  std::fwrite(text.data(), 1, text.size(), stream_);
  // Clears what a longer earlier text left to the right.
  std::fputs("\033[K", stream_);
  std::fflush(stream_);
  shown_ = true;
}

void ProgressLine::finish() {
  if (shown_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
  }
}
