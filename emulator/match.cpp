/*
 * Draws where the two programs of each round go, loads them into a core, and turns a battle's
 * result into points and report lines. MatchPlacements::next() passes its two drawn slots through
 * programAddresses and adds the first mover; loadRound puts the programs at those addresses. The
 * battle itself is run by the caller, which then hands the result to roundPoints or writeOutcome.
 */
#include "match.h"

#include <cassert>
#include <string>

namespace {

void writeLine(std::ostream& out, std::string_view line) {
  out << line << '\n';
  out.flush();
}

std::string programName(std::size_t program) { return "Program #" + std::to_string(program + 1); }

}  // namespace

int firstMover(std::int32_t round) { return static_cast<int>(static_cast<std::uint32_t>(round) & 1u); }

ProgramAddresses programAddresses(const std::array<std::uint32_t, 2>& slots) { return {slots[1], slots[0]}; }

MatchPlacements::MatchPlacements(std::int32_t s, std::uint32_t coreSize) : placement_(s), coreSize_(coreSize) {}

std::optional<RoundSetup> MatchPlacements::next() {
  std::array<std::uint32_t, 2> slots{};
  // round_ moves on only after a successful placement, so after a failure round() still names the
  // round that could not be placed.
  if (!placement_.place(round_, coreSize_, slots)) {
    return std::nullopt;
  }
  RoundSetup setup;
  setup.round = round_;
  setup.load = programAddresses(slots);
  setup.first = firstMover(round_);
  ++round_;
  return setup;
}

void loadRound(Core& core, std::span<const MatchProgram> programs, const ProgramAddresses& addresses) {
  assert(programs.size() == 1 || programs.size() == 2);
  core.clear();
  for (std::size_t program = 0; program < programs.size(); ++program) {
    const MatchProgram& loaded = programs[program];
    core.load(loaded.words, addresses[program], static_cast<int>(program), loaded.startOffset);
  }
}

std::array<std::int32_t, 2> roundPoints(const BattleResult& result) {
  // With no survivor the share is the draw score, but both alive flags are false, so each program
  // still gets 0.
  const std::int32_t share = result.survivors() == 1 ? rules::kWinScore : rules::kDrawScore;
  return {result.alive[0] ? share : 0, result.alive[1] ? share : 0};
}

bool writeOutcome(std::ostream& out, const BattleResult& result, int programCount) {
  assert(programCount == 1 || programCount == 2);
  const std::int32_t survivors = result.survivors();
  if (programCount == 2) {
    if (survivors == 0) {
      return false;
    }
    if (survivors == 1) {
      writeLine(out, programName(result.alive[0] ? 0 : 1) + " has won the match!");
    } else {
      writeLine(out, "The match was a draw between " + programName(0) + "\n   and " + programName(1) + ".");
    }
    return true;
  }
  // A lone program still alive at the end counts as a draw; one that died gets no such line,
  // though the function still returns true.
  if (survivors == 1) {
    writeLine(out, "The match was a draw.");
  }
  if (result.returned) {
    writeLine(out, "Result is: " + std::to_string(result.returnValue));
  }
  return true;
}

void writeScores(std::ostream& out, const std::array<std::string_view, 2>& names,
                 const std::array<std::int32_t, 2>& scores) {
  for (std::size_t program = 0; program < names.size(); ++program) {
    writeLine(out, std::string(names[program]) + " scored: " + std::to_string(scores[program]));
  }
}
