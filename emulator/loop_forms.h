#pragma once

// The forms of the battle loop of each rule set (battle_loop.h), each
// compiled in a source file of its own from its rule set's handlers
// (loop_zunak_rules.h, loop94_rules.h), so that they compile side by side:
// run<kTracksWrites, kLookAhead>(run) runs one form. Core::runBattle enters
// them through the one runLoop of battle_loop.h (core_loop.cpp).

#include "battle_loop.h"
#include "process_ring.h"

// The form that the counted forms take (battle_counts.h), one for each rule
// set: the plain form.
inline constexpr bool kCountedLookAhead = false;

// Zunak's rules: the plain and the look-ahead form, and the look-ahead form
// of a core that tracks its writes.
struct ZunakLoopForms {
  template <bool kTracksWrites, bool kLookAhead>
  static battle_loop::Stop run(battle_loop::LoopRun<ProcessRing>& run);
  // The counted form, for every core (loop_zunak_counted.cpp).
  static battle_loop::Stop runCounted(battle_loop::LoopRun<ProcessRing>& run);
};

// The '94 rules: the plain and the look-ahead form (a '94 core does not
// track its writes).
struct LoopForms94 {
  template <bool kTracksWrites, bool kLookAhead>
  static battle_loop::Stop run(battle_loop::LoopRun<ProcessRing>& run);
  // The counted form (loop94_counted.cpp).
  static battle_loop::Stop runCounted(battle_loop::LoopRun<ProcessRing>& run);
};
