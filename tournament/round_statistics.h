#pragma once

// What each warrior did in a round, counted on request (Zuntour --stats, and
// libzun): by the engine as the round runs (battle_counts.h), and from how
// it ended.

#include <array>
#include <cstdint>
#include <vector>

#include "battle_counts.h"
#include "match_rules.h"

struct WarriorRoundStatistics {
  std::uint32_t processesAtEnd = 0;    // processes it had when the round ended
  std::uint32_t mostProcesses = 0;     // the most it had at once
  std::uint64_t processesCreated = 0;  // processes its SPLs added
  std::uint32_t wordsWritten = 0;      // distinct addresses it wrote
  std::uint32_t wordsExecuted = 0;     // distinct addresses it executed
  // The round's executions when it lost its last process; -1 while it lives.
  std::int64_t deathStep = -1;
  // The sum over the round's executions of 1 / the number of warriors
  // alive, while it was alive.
  double survivalShare = 0.0;
};

using RoundStatistics = std::array<WarriorRoundStatistics, 2>;

// The statistics that follow from how a round ended on `player`, without
// observing its steps: the processes left, the step of a death and the
// survival shares.
void countRoundEnd(RoundStatistics& statistics, const BattleResult& battle, const MatchPlayer& player);

// Plays the next round of `rounds` on `player` (made counted:
// MatchRules::player), as MatchRounds::play does, with the same result, and
// counts it into `statistics`.
BattleResult playCountedRound(MatchRounds& rounds, MatchPlayer& player, RoundStatistics& statistics);
