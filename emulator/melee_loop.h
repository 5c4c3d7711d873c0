#pragma once

// The battle loop's form for battles of three or more warriors under the
// '94 rules: the handlers of the '94 loop (loop94_rules.h), one table of
// them for every warrior, the waiting processes of each warrior in a window
// of its own, and the turns going round the warriors alive in the order
// named. A run of the form takes at most `steps` steps and stops early at a
// step that leaves its warrior without a process; the budget and its
// rescaling at a death stay with the caller (Core::runMeleeLoop), which also
// moves the windows between runs.

#include <cstddef>
#include <cstdint>

#include "dispatch_codes.h"
#include "instruction.h"
#include "pspace_view.h"
#include "rules.h"

namespace melee_loop {

// The entries of each warrior's window: its processes and what the steps of
// one run push (at most two each), with kRunStepsPerWarrior steps of each
// warrior in a run.
inline constexpr std::uint32_t kRunStepsPerWarrior = 512;
constexpr std::size_t windowEntries(std::uint32_t mostWaiting) {
  return std::size_t{mostWaiting} + 2 * std::size_t{kRunStepsPerWarrior} + 1;
}

// A warrior alive: its window [head, tail), its P-space and its program.
// The form also keeps the word of the step that the warrior takes next, as
// it was when the warrior's last step ended, so that its next step does not
// wait for the loads of its pc and then its word.
struct Warrior {
  std::uint32_t* head;
  std::uint32_t* tail;
  std::uint64_t word;
  int program;
  PSpaceView pSpace;
};

struct MeleeRun {
  Instruction* words;
  std::uint32_t size;
  std::uint32_t mostWaiting;
  const DispatchCodes* codes;
  // The form's table of handlers, one entry per dispatch code, filled for
  // the codes seen when `fill` is set (the first run of a battle: no step
  // writes a word of a code not seen before it starts).
  void** table;
  bool fill;
  // The warriors alive, in the order named, and after them a place that
  // the form uses; `at` indexes the one whose turn is next.
  Warrior alive[rules::kMostWarriors + 1];
  int count;
  int at;
  // In: the steps to take. Out: the steps taken, and whether the last of
  // them left its warrior (alive[at]) without a process.
  std::uint32_t steps;
  std::uint32_t taken;
  bool died;
};

// Whether the form can run on a core given words of these codes: it needs
// a code that no word has (run94 marks the end of a pass with it).
bool runsWith(const DispatchCodes& codes);

// Runs the form (loop94_melee.cpp).
void run94(MeleeRun& run);

}  // namespace melee_loop
