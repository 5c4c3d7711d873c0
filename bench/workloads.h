#pragma once

// The battles that the engine's benchmarks play, and a player of their rounds
// as the match driver plays them: placement, clearing, loading both programs,
// the battle with its outcome line.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "instruction.h"
#include "match.h"
#include "match_rules.h"

namespace bench {

constexpr std::uint32_t kCoreSize = 8000;
constexpr std::uint32_t kLargestCore = 1u << 25;

struct Workload {
  std::string_view name;
  std::uint32_t coreSize;
  std::vector<Instruction> first;
  std::vector<Instruction> second;
  bool alwaysDrawn;  // every round ends in a draw
  // The hill whose '94 rules and settings the battles play by, or empty for
  // the rules of Zunak.
  std::string_view hill = {};
};

// Two imps, two boxed dwarfs, two papers, a scanner against a dwarf, two
// splitters in a core of kCoreSize words; two imps in the largest core; and
// the classic paper against itself and against a stone, in a core of
// kCoreSize words. Then '94 battles in the 94nop settings, of warriors in
// the classic shapes: two imps, two stones, two papers, a scanner against an
// imp and a paper against a stone.
const std::vector<Workload>& workloads();

// The workload of that name, or null.
const Workload* findWorkload(std::string_view name);

// Every page of the core has been written once before the rounds start, as it
// has after enough rounds of a long match; otherwise the rounds also pay for
// the system's first touch of every page they reach.
enum class Pages { Fresh, Touched };

// Plays the rounds of one workload through the engine's match interface, as
// the tools play them, round 0 first, with a fixed placement seed.
class RoundPlayer {
 public:
  RoundPlayer(const Workload& workload, Pages pages);

  // Whether the core could be had; nothing else works without it.
  bool ready() const;

  // Plays the next round; returns the instructions it executed, or 0 when
  // the programs could not be placed.
  std::int64_t playRound();

  std::int32_t rounds() const { return round_; }
  // Every round played so far was a draw.
  bool allDrawn() const { return draws_ == round_; }
  // Processes of both programs waiting at the end of the last round.
  std::uint32_t processesLeft() const;

 private:
  std::unique_ptr<MatchPlayer> player_;
  std::unique_ptr<MatchRounds> match_;
  std::int32_t round_ = 0;
  std::int32_t draws_ = 0;
};

}  // namespace bench
