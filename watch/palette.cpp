/*
 * Computes the map's width and each word's colour, blending from the writer's colour towards the
 * background as the write ages.
 */
#include "palette.h"

#include <algorithm>
#include <cmath>

namespace palette {

namespace {

constexpr double kRowShape = 1.25;
constexpr std::uint32_t kColumnStep = 10;

std::uint8_t mix(std::uint8_t from, std::uint8_t to, double share) {
  return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
}

}  // namespace

Rgb wordColour(std::uint8_t writer, std::uint32_t writtenAt, std::uint32_t now) {
  if (writer >= kPrograms.size()) {
    return kBackground;
  }
  const double age = now > writtenAt ? now - writtenAt : 0;
  // After 2000 steps the share is 1 - 0.7 * 0.5 = 0.65; from 4000 steps on it stays at 0.3.
  const double share = 1.0 - (1.0 - kFadeFloor) * std::min(1.0, age / kFadeSteps);
  const Rgb& colour = kPrograms[writer];
  return {mix(kBackground.red, colour.red, share), mix(kBackground.green, colour.green, share),
          mix(kBackground.blue, colour.blue, share)};
}

std::uint32_t mapColumns(std::uint32_t coreSize) {
  // A core of 8000 gives sqrt(10000) = 100 columns; one of 5 gives 10, cut to 5.
  const auto wanted = static_cast<std::uint32_t>(std::ceil(std::sqrt(coreSize * kRowShape) / kColumnStep)) * kColumnStep;
  return std::clamp<std::uint32_t>(wanted, 1, std::max<std::uint32_t>(coreSize, 1));
}

}  // namespace palette
