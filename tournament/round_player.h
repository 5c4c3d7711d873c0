#pragma once

// The outcome of a round as the tournament reports it (the runner plays its
// matches through match_rules.h).

#include <cstdint>

#include "battle_result.h"

enum class Outcome : std::uint8_t { FirstWins, SecondWins, Draw };

struct RoundResult {
  Outcome outcome = Outcome::Draw;
  std::uint32_t instructions = 0;  // instructions executed in the round
};

// The outcome of a battle of two programs, which leaves at least one alive.
RoundResult roundResult(const BattleResult& battle);
