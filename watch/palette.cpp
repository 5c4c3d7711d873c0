/*
 * Works out colours and the map's row length by arithmetic alone, with no state kept. wordColour
 * takes the writer's colour from programColour and blends it with the background through mix, by
 * the age of the write; mapColumns stands apart and depends on the core size only.
 */
#include "palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palette {

namespace {

constexpr double kRowShape = 1.25;
constexpr std::uint32_t kColumnStep = 10;

std::uint8_t mix(std::uint8_t from, std::uint8_t to, double share) {
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
}

}  // namespace

Rgb programColour(std::size_t program) {
  if (program < kPrograms.size()) {
    return kPrograms[program];
  }
  // 34 more: a hue every 30 degrees from a gold (away from the first two),
  // offset per lightness band.
  const std::size_t more = program - kPrograms.size();
  // Index 2 gets hue 45 and lightness 0.62, which the HSL conversion below turns into {231, 194,
  // 85}. Index 14 opens the second band at hue 55, so its hues fall between those of the first.
  const double hue = std::fmod(static_cast<double>(more % 12) * 30.0 + static_cast<double>(more / 12) * 10.0 + 45.0, 360.0);
  const double lightness = std::array<double, 3>{0.62, 0.48, 0.76}[(more / 12) % 3];
  const double saturation = 0.75;
  const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
  const double h = hue / 60.0;
  const double x = chroma * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
  double r = 0;
  double g = 0;
  double b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = chroma; g = x; break;
    case 1: r = x; g = chroma; break;
    case 2: g = chroma; b = x; break;
    case 3: g = x; b = chroma; break;
    case 4: r = x; b = chroma; break;
    default: r = chroma; b = x; break;
  }
  const double m = lightness - chroma / 2.0;
  const auto level = [m](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp((v + m) * 255.0, 0.0, 255.0))); };
  return {level(r), level(g), level(b)};
}

Rgb wordColour(std::uint8_t writer, std::uint32_t writtenAt, std::uint32_t now) {
  // Replay::kNobody (0xFF) ends here too, so untouched words need no case of their own.
  if (writer >= kMostColours) {
    return kBackground;
  }
  // The steps are unsigned: without the test, a write later than `now` would wrap to a huge age
  // instead of counting as fresh.
  const double age = now > writtenAt ? now - writtenAt : 0;
  // A write 2000 steps old keeps 0.65 of its colour, one of 4000 steps or more 0.3.
  const double share = 1.0 - (1.0 - kFadeFloor) * std::min(1.0, age / kFadeSteps);
  const Rgb colour = programColour(writer);
  return {mix(kBackground.red, colour.red, share), mix(kBackground.green, colour.green, share),
          mix(kBackground.blue, colour.blue, share)};
}

std::uint32_t mapColumns(std::uint32_t coreSize) {
  const auto wanted = static_cast<std::uint32_t>(std::ceil(std::sqrt(coreSize * kRowShape) / kColumnStep)) * kColumnStep;
  // A core of 5 words would get 10 columns and is cut to 5; an empty one gets 1, so callers can
  // divide by the result.
  return std::clamp<std::uint32_t>(wanted, 1, std::max<std::uint32_t>(coreSize, 1));
}

}  // namespace palette
