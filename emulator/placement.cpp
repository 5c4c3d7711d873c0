/*
 * Advances the generator state and feeds its draws to the placement rules.
 */
#include "placement.h"

#include "placement_rules.h"

std::int32_t Placement::next() {
  // Schrage's decomposition of 16807 s mod (2^31 - 1) keeps every
  // intermediate value within 32 signed bits.
  constexpr std::int32_t kMultiplier = 16807;
  constexpr std::int32_t kModulus = 2147483647;
  constexpr std::int32_t kQuotient = kModulus / kMultiplier;   // 127773
  constexpr std::int32_t kRemainder = kModulus % kMultiplier;  // 2836

  const std::int32_t seed = state_;
  std::int32_t value = kMultiplier * (seed % kQuotient) - kRemainder * (seed / kQuotient);
  // State 127773 gives 0 - 2836, and adding the modulus yields 2147480811, which is 16807 x
  // 127773.
  if (value < 0) {
    value += kModulus;
  }
  state_ = value;
  return value;
}

bool Placement::place(std::int32_t round, std::uint32_t coreSize, std::array<std::uint32_t, 2>& slots) {
  // Capturing this makes every redraw advance state_, even when placement fails.
  return placeLoadAddresses(round, coreSize, slots, [this] { return next(); });
}
