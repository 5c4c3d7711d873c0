#pragma once

// The progress line of a long run on a terminal (Zuntour's and Zunopt's):
// a bar, what is done of what there is to do and the time left, drawn over
// itself a few times a second and removed at the end. The tools say what
// the line holds; these draw it.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// A time left: "M:SS", or "H:MM:SS" from an hour on, of `seconds` rounded to
// the nearest second.
std::string durationText(double seconds);

// "[##......]": `width` places between the brackets, of which the share
// `fraction` is filled (none below 0, all above 1).
std::string progressBar(double fraction, int width);

// One line on a stream that is a terminal, redrawn in place.
class ProgressLine {
 public:
  explicit ProgressLine(std::FILE* stream) : stream_(stream) {}

  // How many of something were done a second, `done` in all since the line
  // was made; 0 before any time has passed.
  double rate(std::uint64_t done) const;
  // Whether the line is due to be drawn: at the first call, then when a
  // quarter of a second has passed since it last was.
  bool due();
  // Draws `text` in place of the line and flushes the stream.
  void show(std::string_view text);
  // Removes the line, if one was drawn.
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* stream_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
  bool shown_ = false;
};
