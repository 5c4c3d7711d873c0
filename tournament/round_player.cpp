#include "round_player.h"

#include <cassert>

RoundResult roundResult(const BattleResult& battle) {
  // A battle of two programs stops as soon as one of them has no process
  // left, so at least one survives.
  assert(battle.survivors() >= 1);
  RoundResult result;
  result.instructions = static_cast<std::uint32_t>(battle.executed);
  if (battle.survivors() == 1) {
    result.outcome = battle.alive[0] ? Outcome::FirstWins : Outcome::SecondWins;
  }
  return result;
}
