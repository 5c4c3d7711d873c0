#pragma once

// Plays single rounds of a pair's match on a core of its own. One player
// serves one thread; players on different threads share nothing.

#include <cstdint>

#include "core.h"
#include "pair_seed.h"
#include "warrior.h"

enum class Outcome : std::uint8_t { FirstWins, SecondWins, Draw };

struct RoundResult {
  Outcome outcome = Outcome::Draw;
  std::uint32_t instructions = 0;  // instructions executed in the round
};

class RoundPlayer {
 public:
  explicit RoundPlayer(std::uint32_t coreSize);
  RoundPlayer(const RoundPlayer&) = delete;
  RoundPlayer& operator=(const RoundPlayer&) = delete;

  // One battle of Zunak's match: a cleared core, Program #1 (`first`)
  // loaded before Program #2 at the setup's addresses, the turns from the
  // program that the setup names, the whole cycle budget.
  RoundResult play(const Warrior& first, const Warrior& second, const RoundSetup& setup);

 private:
  void load(const Warrior& warrior, std::uint32_t address, int queue);

  Core core_;
};
