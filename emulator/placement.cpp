#include "placement.h"

#include <cstdlib>

#include "emulator_state.h"
#include "placement_rules.h"

std::int32_t nextRandom() {
  // Schrage's decomposition of 16807 s mod (2^31 - 1) keeps every
  // intermediate value within 32 signed bits.
  constexpr std::int32_t kMultiplier = 16807;
  constexpr std::int32_t kModulus = 2147483647;
  constexpr std::int32_t kQuotient = kModulus / kMultiplier;   // 127773
  constexpr std::int32_t kRemainder = kModulus % kMultiplier;  // 2836

  std::int32_t seed = randomState;
  if (!randomSeeded) {
    seed = std::rand();
    randomSeeded = true;
  }
  std::int32_t next = kMultiplier * (seed % kQuotient) - kRemainder * (seed / kQuotient);
  if (next < 0) {
    next += kModulus;
  }
  randomState = next;
  return next;
}

bool placePrograms(std::int32_t round) {
  return placeLoadAddresses(round, placementCoreSize, loadAddress, [] { return nextRandom(); });
}
