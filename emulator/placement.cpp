#include "placement.h"

#include "placement_rules.h"

namespace {

constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kModulus = 2147483647;

}  // namespace

std::int32_t Placement::next() {
  // Schrage's decomposition of 16807 s mod (2^31 - 1) keeps every
  // intermediate value within 32 signed bits.
  constexpr std::int32_t kQuotient = kModulus / kMultiplier;   // 127773
  constexpr std::int32_t kRemainder = kModulus % kMultiplier;  // 2836

  const std::int32_t seed = state_;
  std::int32_t value = kMultiplier * (seed % kQuotient) - kRemainder * (seed / kQuotient);
  if (value < 0) {
    value += kModulus;
  }
  state_ = value;
  return value;
}

void Placement::skip(std::uint64_t draws) {
  // 16807^draws mod (2^31 - 1) by squaring, in 64 bits.
  std::uint64_t factor = 1;
  std::uint64_t power = kMultiplier;
  for (; draws > 0; draws >>= 1) {
    if ((draws & 1) != 0) {
      factor = factor * power % kModulus;
    }
    power = power * power % kModulus;
  }
  state_ = static_cast<std::int32_t>(static_cast<std::uint64_t>(state_) * factor % kModulus);
}

bool Placement::place(std::int32_t round, std::uint32_t coreSize, std::array<std::uint32_t, 2>& slots) {
  return placeLoadAddresses(round, coreSize, slots, [this] { return next(); });
}
