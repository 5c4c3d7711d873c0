#include "round_choice.h"

#include "match.h"
#include "placement.h"

std::optional<RoundChoice> tournamentRound(std::uint64_t seed, const WatchedWarrior&, const WatchedWarrior&,
                                           std::uint32_t coreSize, std::int32_t round) {
  constexpr std::uint64_t kGeneratorRange = 2147483646;
  Placement placement(static_cast<std::int32_t>(1 + seed % kGeneratorRange));
  std::array<std::uint32_t, 2> slots{};
  for (std::int32_t r = 0; r <= round; ++r) {
    if (!placement.place(r, coreSize, slots)) {
      return std::nullopt;
    }
  }
  const ProgramAddresses addresses = programAddresses(slots);
  return RoundChoice{addresses[0], addresses[1], static_cast<std::uint32_t>(firstMover(round))};
}

RoundChoice fixedRound(std::uint32_t address, std::uint32_t coreSize) { return RoundChoice{address % coreSize, 0, 0}; }
