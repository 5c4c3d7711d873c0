#pragma once

// A match of two programs over a number of rounds: placement, the battles,
// the scores, and the lines that report them. Everything here works on the
// core and the placement it is handed, so that any number of matches can run
// side by side.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

#include "core.h"
#include "instruction.h"
#include "placement.h"

// One program of a match: its words, the offset into them at which its
// first process starts, and the P-space identifier that its source gives
// (only the '94 rules read it: programs with the same one share their
// P-space).
struct MatchProgram {
  std::span<const Instruction> words;
  std::uint32_t startOffset = 0;
  std::optional<std::int64_t> pin = std::nullopt;
};

using MatchPrograms = std::array<MatchProgram, 2>;
// Where each program of a round is loaded, by program.
using ProgramAddresses = std::array<std::uint32_t, 2>;

// The program that moves first in a round, under both rule sets: program
// round mod 2. Under the '94 rules warrior 1 (program 0) moves first in
// round 0, then the warriors alternate; under the others, placement puts
// the first mover at the drawn address (programAddresses).
int firstMover(std::int32_t round);

// The load address of each program, from the two slots that placement chose:
// program 0 loads at slot 1 and program 1 at slot 0. Placement fixes slot
// round mod 2 at address 0, so the program at the drawn address is the one
// that moves first, and the programs change sides from round to round.
ProgramAddresses programAddresses(const std::array<std::uint32_t, 2>& slots);

// Where the two programs of one round are loaded, and who moves first, under
// either rule set.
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

// Clears the core and loads program i (of one or two) at addresses[i] into
// queue i, in program order: a later program overwrites the words they share.
void loadRound(Core& core, std::span<const MatchProgram> programs, const ProgramAddresses& addresses);

// The points each program earns for a battle of two programs:
// rules::kWinScore to the only survivor, rules::kDrawScore to each of two.
std::array<std::int32_t, 2> roundPoints(const BattleResult& result);

// Writes the outcome lines of a battle of programCount programs (1 or 2):
// the winner or the draw, and for a single program the value a RET handed
// back. Returns false, writing nothing, for a battle of two programs that
// left neither alive.
bool writeOutcome(std::ostream& out, const BattleResult& result, int programCount);

// Writes one line per program: its name, " scored: " and its score.
void writeScores(std::ostream& out, const std::array<std::string_view, 2>& names,
                 const std::array<std::int32_t, 2>& scores);
