#pragma once

// The outcome of a round as the tournament reports it, and a player of
// single rounds of a pair's match under Zunak's rules, on a core
// of its own, one round at a time as Zunak plays them (the runner plays its
// matches through match_rules.h). One player serves one thread; players on
// different threads share nothing.

#include <cstdint>
#include <memory>

#include "core.h"
#include "pair_seed.h"
#include "warrior.h"

enum class Outcome : std::uint8_t { FirstWins, SecondWins, Draw };

struct RoundResult {
  Outcome outcome = Outcome::Draw;
  std::uint32_t instructions = 0;  // instructions executed in the round
};

// The outcome of a battle of two programs, which leaves at least one alive.
RoundResult roundResult(const BattleResult& battle);

class RoundPlayer {
 public:
  // Nothing when a core of this size cannot be had.
  static std::unique_ptr<RoundPlayer> create(std::uint32_t coreSize);

  // One round of Zunak's match (the engine's playRound): a cleared core,
  // Program #1 (`first`) loaded before Program #2 at the setup's addresses,
  // the turns from the program at the drawn address, the whole cycle budget.
  RoundResult play(const Warrior& first, const Warrior& second, const RoundSetup& setup);

 private:
  explicit RoundPlayer(std::unique_ptr<Core> core) : core_(std::move(core)) {}

  std::unique_ptr<Core> core_;
};
