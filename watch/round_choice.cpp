#include "round_choice.h"

#include "match.h"
#include "pair_seed.h"
#include "placement.h"
#include "warrior.h"

std::optional<RoundChoice> tournamentRound(std::uint64_t seed, const WatchedWarrior& first, const WatchedWarrior& second,
                                           std::uint32_t coreSize, std::int32_t round) {
  // The pair's seed as the tournament derives it, so that round K here is
  // round K of that pair's match there.
  Placement placement(pairSeed(seed, contentHash(first.words, first.start), contentHash(second.words, second.start)));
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
