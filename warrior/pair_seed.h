#pragma once

// The setup of a match: the seed of each pair's match, which makes a
// tournament reproducible, and where the programs of each round are loaded.
// Zuntour plays these rounds, and Zunwatch replays any one of them.

#include <array>
#include <cstdint>
#include <optional>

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

// Where the two programs of one round are loaded, and who moves first.
struct RoundSetup {
  std::int32_t round = 0;               // from 0
  std::array<std::uint32_t, 2> load{};  // load address of Program #1 and of Program #2
  int first = 0;                        // 0: Program #1 moves first, 1: Program #2
};

// The rounds of one match, in order, as Zunak places them: before round k
// (counting from 0) the program at index k mod 2 ... Program #2 in even
// rounds, Program #1 in odd rounds ... sits at address 0, the other at an
// address drawn from the Park-Miller generator seeded with s, and the program
// at the drawn address moves first.
class MatchPlacements {
 public:
  MatchPlacements(std::int32_t s, std::uint32_t coreSize);

  // The setup of the next round; nothing when the programs cannot be placed
  // (a core of 199 words).
  std::optional<RoundSetup> next();

  std::int32_t round() const { return round_; }  // the round that next() places

 private:
  Placement placement_;
  std::uint32_t coreSize_;
  std::int32_t round_ = 0;
};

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
