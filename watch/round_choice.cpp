#include "round_choice.h"

#include "emulator_state.h"
#include "placement.h"

std::optional<RoundChoice> tournamentRound(std::uint64_t seed, const WatchedWarrior&, const WatchedWarrior&,
                                           std::uint32_t coreSize, std::int32_t round) {
  constexpr std::uint64_t kGeneratorRange = 2147483646;
  randomState = static_cast<std::int32_t>(1 + seed % kGeneratorRange);
  randomSeeded = true;
  placementCoreSize = coreSize;
  for (std::int32_t r = 0; r <= round; ++r) {
    if (!placePrograms(r)) {
      return std::nullopt;
    }
  }
  // Program #1's image has number 1, so it is loaded at loadAddress[1].
  return RoundChoice{loadAddress[1], loadAddress[0], static_cast<std::uint32_t>(round % 2)};
}

RoundChoice fixedRound(std::uint32_t address, std::uint32_t coreSize) { return RoundChoice{address % coreSize, 0, 0}; }
