#pragma once

// The two forms of the battle loop under the '94 rules, each compiled in a
// source file of its own (loop94_plain.cpp, loop94_look_ahead.cpp) from
// loop94_rules.h; Core94::runLoop (loop94.cpp) moves between them.

#include "battle_loop.h"
#include "process_ring.h"

namespace loop94 {

battle_loop::Stop plainForm(battle_loop::LoopRun<ProcessRing>& run);
battle_loop::Stop lookAheadForm(battle_loop::LoopRun<ProcessRing>& run);

}  // namespace loop94
