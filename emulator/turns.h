#pragma once

// The turn rules of a battle, stated once for every rule set and every
// form of the engine that plays turns one step at a time.

#include <cassert>
#include <cstdint>
#include <type_traits>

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

// The turns of a battle of many programs, as the hills play them: the
// programs with a process take turns round robin in program order from
// firstMover on (passed over once they have none), each turn one step paid
// from the budget. When a step leaves its program without a process, with L
// programs alive before it and `left` executions left before it, the budget
// becomes left - 2 - (left - 1) / L instead of left - 1. The battle ends
// when one program is left of two or more, when none is left, or when the
// budget is spent. Returns the steps executed. For two programs these are
// the turns of playTurns.
//
// Once two are left of three or more, the rest is a duel of those two:
// given a `duel`, duel(next, other, left) plays it by playTurns' rules from
// program `next` with a budget of `left` and returns the steps it executed.
struct NoDuel {};
template <class HasProcess, class StepOnce, class Duel = NoDuel>
std::int32_t playMeleeTurns(int firstMover, int programCount, std::int32_t budget, HasProcess&& hasProcess,
                            StepOnce&& stepOnce, Duel&& duel = Duel{}) {
  assert(programCount >= 1 && programCount <= 64);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  // The programs alive, in program order; `at` is the one whose turn is next.
  int alive[64];
  int count = 0;
  int at = 0;
  for (int program = 0; program < programCount; ++program) {
    if (hasProcess(program)) {
      if (program < firstMover) {
        ++at;
      }
      alive[count++] = program;
    }
  }
  if (count == 0) {
    return 0;
  }
  if (at == count) {
    at = 0;
  }
  const int enough = programCount == 1 ? 0 : 1;
  std::int64_t left = budget;
  std::int32_t executed = 0;
  while (true) {
    const int program = alive[at];
    stepOnce(program);
    ++executed;
    if (hasProcess(program)) {
      --left;
      ++at;
    } else {
      left = left - 2 - (left - 1) / count;
      for (int i = at; i + 1 < count; ++i) {
        alive[i] = alive[i + 1];
      }
      --count;
      if (count <= enough) {
        return executed;
      }
      if constexpr (!std::is_same_v<std::decay_t<Duel>, NoDuel>) {
        if (count == 2 && left > 0) {
          const int next = at >= count ? 0 : at;
          return executed + duel(alive[next], alive[1 - next], static_cast<std::int32_t>(left));
        }
      }
    }
    if (left <= 0) {
      return executed;
    }
    if (at >= count) {
      at = 0;
    }
  }
}
