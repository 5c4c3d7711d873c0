/*
 * Derives match seeds from a tournament seed and content hashes, and steps through a match's
 * placements to the round asked for. No state is kept here between calls.
 */
#include "pair_seed.h"

#include "match.h"

namespace {

std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

constexpr std::uint64_t kGeneratorModulus = 2147483647;

}  // namespace

std::int32_t pairSeed(std::uint64_t tournamentSeed, std::uint64_t firstHash, std::uint64_t secondHash) {
  const std::uint64_t x = mix(mix(mix(tournamentSeed) ^ firstHash) ^ secondHash);
  // The remainder is at most 2147483645, so the seed is never 0 and fits the cast: x = 2147483646
  // gives 1.
  return static_cast<std::int32_t>(1 + x % (kGeneratorModulus - 1));
}

std::int32_t meleeSeed(std::uint64_t tournamentSeed, std::span<const std::uint64_t> hashes) {
  std::uint64_t x = mix(tournamentSeed);
  for (const std::uint64_t hash : hashes) {
    // Chaining makes the order of the hashes matter.
    x = mix(x ^ hash);
  }
  return static_cast<std::int32_t>(1 + x % (kGeneratorModulus - 1));
}

std::optional<RoundSetup> roundSetup(std::int32_t s, std::uint32_t coreSize, std::int32_t round) {
  MatchPlacements placements(s, coreSize);
  std::optional<RoundSetup> setup = placements.next();
  // Stops once round() has passed `round`; an empty draw ends it early and is returned.
  while (setup && placements.round() <= round) {
    setup = placements.next();
  }
  return setup;
}

RoundSetup fixedRound(std::uint32_t address) {
  RoundSetup setup;
  setup.load = {address, 0};
  setup.first = firstMover(0);
  return setup;
}
