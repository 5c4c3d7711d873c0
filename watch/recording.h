#pragma once

// Plays one round through the engine's plain turns (Core::runObserved),
// recording every instruction: the same turns, budget and outcome as the
// battle of Zunak and Zuntour.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core.h"
#include "hill_settings.h"
#include "instruction.h"
#include "match94.h"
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
  // What the emulator writes about the round, line by line: the winner, the
  // draw (two lines for two programs), or a single run's result; no line
  // when a single program ran out of processes without a RET.
  std::vector<std::string> lines;
};

// What a warrior's P-space held at the end of a recorded round: cell 0 (its
// result of this round, once the round has ended) and every cell whose value
// one of its STPs changed during the round, by index, with its value at the
// end.
struct PSpaceCells {
  std::uint32_t resultBefore = 0;  // what cell 0 read when the round began
  std::uint32_t result = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
};

struct RecordedRound {
  Trace trace;
  RoundOutcome outcome;
  // Under the '94 rules with P-space: one entry per warrior; else none.
  std::vector<PSpaceCells> pSpace;
};

// Loads the programs in queue order (a later one overwrites the words they
// share) into a cleared core and plays the round to its end. Nothing when
// the core's memory cannot be had.
std::optional<RecordedRound> recordRound(const RecordingSetup& setup);

// A round of a match under the '94 rules: the settings (with no
// settingsFault), both warriors (PIN included), the match's first random
// value and the round to record, counted from 0.
struct Recording94Setup {
  HillSettings settings;
  std::array<PlacedProgram, 2> programs;  // their load addresses are not used
  std::array<std::optional<std::int64_t>, 2> pins;
  std::int32_t firstRandom = 1;
  std::int32_t round = 0;
  // When set, rounds 0 ... round - 1 are not played: the match moves to the
  // round directly (Match94::skipTo), with `lastRound` as how the round
  // before it ended. Gives the same round only when neither warrior holds
  // an STP.
  bool skipEarlierRounds = false;
  std::optional<BattleResult> lastRound;
  // Else, when set: the match starts from this checkpoint of it (of a round
  // no later than `round`) and plays only the rounds from there.
  std::optional<Match94Checkpoint> from;
  // When set and it becomes true, the rounds before the recorded one stop
  // being played and nothing is recorded.
  const std::atomic<bool>* stop = nullptr;
};

struct RecordedRound94 {
  RecordedRound round;
  std::array<std::uint32_t, 2> loads{};  // where each warrior was loaded
};

// Plays rounds 0 ... round - 1 of the match unrecorded (their results move
// the random value on and fill the P-space), or skips them, then records
// the round.
// Nothing when the core's memory cannot be had, or when stopped.
std::optional<RecordedRound94> recordRound94(const Recording94Setup& setup);
