#pragma once

// The setup of a match: the seed of each pair's match, which makes a
// tournament reproducible, and where the programs of a round are loaded
// (RoundSetup and MatchPlacements, match.h). Zuntour plays these rounds, and
// Zunwatch replays any one of them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "match.h"
#include "placement.h"
#include "warrior.h"

// The seed s of the placement generator for the match in which `first` is
// Program #1 and `second` is Program #2, in 1 ... 2147483646: the value that
// Zunak takes from the C library's generator, so that the match is Zunak's
// match with that s. It depends on the tournament seed and on both programs'
// contents (contentHash: words and start offset), never on names, paths or
// the order of the command line:
//
//   mix(z) = SplitMix64's finaliser of z + 0x9e3779b97f4a7c15
//   x = mix(mix(mix(tournamentSeed) ^ first.hash) ^ second.hash)
//   s = 1 + x mod 2147483646
std::int32_t pairSeed(std::uint64_t tournamentSeed, std::uint64_t firstHash, std::uint64_t secondHash);
inline std::int32_t pairSeed(std::uint64_t tournamentSeed, const Warrior& first, const Warrior& second) {
  return pairSeed(tournamentSeed, first.hash, second.hash);
}

// The first random value of a battle of many warriors, in 1 ...
// 2147483646, from the tournament seed and every warrior's contentHash in
// the order named: x = mix(seed), then x = mix(x ^ hash) for each hash, and
// s = 1 + x mod 2147483646. For two warriors, pairSeed.
std::int32_t meleeSeed(std::uint64_t tournamentSeed, std::span<const std::uint64_t> hashes);

// The warrior as a program of a match: its words, its start and its PIN.
inline MatchProgram matchProgram(const Warrior& warrior) { return {warrior.words, warrior.start, warrior.pin}; }

// The setup of round `round` (from 0) of the match with seed s; draws the
// rounds before it.
std::optional<RoundSetup> roundSetup(std::int32_t s, std::uint32_t coreSize, std::int32_t round);

// Round `round` of the match of `first` (Program #1) and `second` in a
// tournament with seed `tournamentSeed`: the round that Zuntour plays.
inline std::optional<RoundSetup> tournamentRound(std::uint64_t tournamentSeed, const Warrior& first,
                                                 const Warrior& second, std::uint32_t coreSize, std::int32_t round) {
  return roundSetup(pairSeed(tournamentSeed, first, second), coreSize, round);
}

// A round placed by hand, as an even round of Zunak places it: Program #1 at
// `address`, moving first, and Program #2 at 0.
RoundSetup fixedRound(std::uint32_t address);
