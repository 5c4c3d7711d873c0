#pragma once

// The turn rules of a battle, stated once for every rule set and every
// form of the engine that plays turns one step at a time.

#include <cassert>
#include <cstdint>

// The programs with a process take turns in program order from firstMover
// on, each turn one step (stepOnce(program)) paid from the budget. A program
// without a process (hasProcess(program) false) is passed over at no cost;
// programs cannot gain a process from each other, so a battle of two in
// which one has none at the start is the other's alone. The battle is
// decided when a program that takes a turn is left without a process, and
// ends when the budget is spent. Returns the budget left.
//
// The battle loop of battle_loop.h, for each rule set, is a fast form of these
// rules for two programs that both have a process; the engine's tests and
// fuzz target hold them to this one.
template <class HasProcess, class StepOnce>
std::int32_t playTurns(int firstMover, int programCount, std::int32_t budget, HasProcess&& hasProcess,
                       StepOnce&& stepOnce) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  if (!hasProcess(0) && (programCount == 1 || !hasProcess(1))) {
    return budget;  // no turn to give
  }
  for (int program = firstMover;; program = programCount == 2 ? 1 - program : 0) {
    if (hasProcess(program)) {
      stepOnce(program);
      --budget;
      if (!hasProcess(program) || budget == 0) {
        return budget;
      }
    }
  }
}
