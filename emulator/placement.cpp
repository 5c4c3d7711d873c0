#include "placement.h"

#include "placement_rules.h"

void Placement::skip(std::uint64_t count) {
  // 16807^count mod (2^31 - 1), by squaring: the state after `count` draws
  // is the state times that factor.
  constexpr std::uint64_t kModulus = 2147483647;
  std::uint64_t factor = 1;
  std::uint64_t power = 16807;
  for (; count > 0; count >>= 1) {
    if ((count & 1) != 0) {
      factor = factor * power % kModulus;
    }
    power = power * power % kModulus;
  }
  state_ = static_cast<std::int32_t>(static_cast<std::uint64_t>(state_) * factor % kModulus);
}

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
