#pragma once

// Which round Zunwatch plays: where the programs are loaded and which moves
// first.

#include <cstdint>
#include <optional>

#include "warrior_loading.h"

struct RoundChoice {
  std::uint32_t loadFirst = 0;   // load address of Program #1
  std::uint32_t loadSecond = 0;  // load address of Program #2
  std::uint32_t first = 0;       // 0: Program #1 moves first, 1: Program #2
};

// Round `round` (from 0) of the match of the two warriors under the
// tournament seed `seed`, placed as the tournament places it; nothing when
// the programs cannot be placed in a core of this size.
std::optional<RoundChoice> tournamentRound(std::uint64_t seed, const WatchedWarrior& first,
                                           const WatchedWarrior& second, std::uint32_t coreSize, std::int32_t round);

// The placement of an even round fixed by hand: Program #1 at `address`,
// moving first, Program #2 at 0.
RoundChoice fixedRound(std::uint32_t address, std::uint32_t coreSize);
