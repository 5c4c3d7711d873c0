#include "round_player.h"

#include <cassert>

#include "rules.h"

RoundPlayer::RoundPlayer(std::uint32_t coreSize) { core_.setSize(coreSize); }

void RoundPlayer::load(const Warrior& warrior, std::uint32_t address, int queue) {
  const std::uint32_t size = core_.coreSize();
  address %= size;
  ProcessQueue& processes = core_.queues[static_cast<std::size_t>(queue)];
  processes.reset();
  processes.push(address + warrior.start);
  for (const Instruction& word : warrior.words) {
    core_.setWord(address, word);
    address = address + 1 == size ? 0 : address + 1;
  }
}

RoundResult RoundPlayer::play(const Warrior& first, const Warrior& second, const RoundSetup& setup) {
  core_.clear();
  load(first, setup.load[0], 0);
  load(second, setup.load[1], 1);
  core_.returned = false;
  core_.returnValue = 0;
  const Core::Turns turns = core_.runTurns(setup.first, 2, rules::kCycleBudget);
  RoundResult result;
  result.instructions = static_cast<std::uint32_t>(rules::kCycleBudget - turns.remainingBudget);
  // A two-program battle stops as soon as one program is left, so exactly
  // one survives unless the budget ran out with both alive.
  assert(turns.alive >= 1);
  if (turns.alive == 1) {
    result.outcome = core_.queues[0].empty() ? Outcome::SecondWins : Outcome::FirstWins;
  }
  return result;
}
