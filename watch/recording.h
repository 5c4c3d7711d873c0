#pragma once

// Plays one round through the engine's plain turns (MatchRounds::
// playObserved), recording every instruction: the same turns, budget and
// outcome as the battle of Zunak, Zuntour and the hills, under either rule
// set.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core.h"
#include "instruction.h"
#include "match.h"
#include "match_rules.h"
#include "melee_match.h"
#include "trace.h"

// One program of a round: its words, where they are loaded, and the offset
// of its first instruction from the load address.
struct PlacedProgram {
  std::vector<Instruction> words;
  std::uint32_t loadAddress = 0;
  std::uint32_t startOffset = 0;
};

struct RecordingSetup {
  std::uint32_t coreSize = 0;
  // By queue index: the first is "Program #1". One program is a single run.
  std::vector<PlacedProgram> programs;
  // The queue index that takes the first turn.
  std::uint32_t first = 0;
};

struct RoundOutcome {
  BattleResult result;
  // What the round came to, line by line (roundOutcomeLines).
  std::vector<std::string> lines;
};

// The lines that tell how one round of programCount programs (1 or 2)
// ended: "Program #N has won the round." or "The round was a draw between
// Program #1 and Program #2."; for a single program whether it was still
// running or ran out of processes, then "Result is: N" after a RET. None
// for a round of two that left neither alive.
std::vector<std::string> roundOutcomeLines(const BattleResult& result, int programCount);

// The words that an observed step wrote, as the trace keeps them: each
// address once, where it was first written, with its word after the step.
// Returns how many there are.
inline std::size_t distinctWrites(const ObservedStep& observed, std::array<TraceWrite, StepRecord::kMaxWrites>& writes) {
  const StepRecord& record = observed.record;
  const std::uint32_t* const begin = record.writes.data();
  std::size_t count = 0;
  for (std::size_t w = 0; w < record.writeCount; ++w) {
    const std::uint32_t address = begin[w];
    if (w == 0 || std::find(begin, begin + w, address) == begin + w) {
      writes[count++] = {address, observed.written[w]};
    }
  }
  return count;
}

// Puts each program's words, as a core of `coreSize` words under `rules`
// loads them at `loads` (by queue index), and its first pc into the trace,
// in queue order.
void addLoads(Trace& trace, std::uint32_t coreSize, Rules rules, std::span<const MatchProgram> programs,
              std::span<const std::uint32_t> loads);

// Adds one observed step to `trace`: its pc, its distinctWrites, and its
// program's process count afterwards.
void addObservedStep(Trace& trace, const ObservedStep& observed);

// What a recording keeps of the steps: their encoded form (the page's),
// always, and the steps themselves in the trace unless only that form is
// wanted.
enum class KeptSteps { EncodedOnly, Both };

struct RecordedRound {
  // The core size, the starts and the loads; the steps and their writes
  // under KeptSteps::Both.
  Trace trace;
  EncodedTrace encoded;
  RoundOutcome outcome;
  // Under the '94 rules with P-space: one entry per warrior; else none.
  std::vector<PSpaceCells> pSpace;
  // Where the programs were loaded (by queue index) and which moved first.
  RoundSetup setup;
  // By queue index: the addresses that each program's processes still
  // waited on when the round ended, in the order they would have run.
  std::vector<std::vector<std::uint32_t>> queuesAtEnd;
};

// Records the next round of `match` on `player`, a player of the same rules,
// and moves the match on past it. The round must be placed (setup()).
// `mostSteps`, where known, is the most steps the round can take: the trace
// is given room for them at once (memory that the round does not fill is
// never touched) instead of being copied as it grows.
RecordedRound recordRound(MatchRounds& match, MatchPlayer& player, std::uint64_t mostSteps = 0,
                          KeptSteps kept = KeptSteps::Both);

// A round placed by hand under Zunak's rules: loads the
// programs in queue order (a later one overwrites the words they share)
// into a cleared core and plays the round to its end. Nothing when the
// core's memory cannot be had.
std::optional<RecordedRound> recordRound(const RecordingSetup& setup);

// One round of a battle of many warriors, recorded.
struct RecordedMelee {
  Trace trace;  // with its steps (KeptSteps::Both) or without
  EncodedTrace encoded;
  MeleeSetup setup;
  MeleeResult result;
  // By warrior: the addresses its processes still waited on at the end.
  std::vector<std::vector<std::uint32_t>> queuesAtEnd;
  // With P-space: one entry per warrior (cell 0 before and after the round,
  // and the cells that its STPs changed, as a duel's); else none.
  std::vector<PSpaceCells> pSpace;
};

// Records the next round of `match` on `core` (a meleeCore of its
// settings) with the same turns, budget and outcome as MeleeMatch::play,
// and moves the match on past it.
RecordedMelee recordMeleeRound(MeleeMatch& match, Core& core, std::span<const MatchProgram> programs,
                               KeptSteps kept = KeptSteps::Both);
