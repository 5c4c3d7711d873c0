#include "round_player.h"

#include <cassert>

#include "match.h"

std::unique_ptr<RoundPlayer> RoundPlayer::create(std::uint32_t coreSize) {
  std::unique_ptr<Core> core = Core::create(coreSize);
  if (!core) {
    return nullptr;
  }
  return std::unique_ptr<RoundPlayer>(new RoundPlayer(std::move(core)));
}

RoundResult RoundPlayer::play(const Warrior& first, const Warrior& second, const RoundSetup& setup) {
  const MatchPrograms programs{MatchProgram{first.words, first.start}, MatchProgram{second.words, second.start}};
  return roundResult(playRound(*core_, programs, setup.load, setup.round));
}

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
