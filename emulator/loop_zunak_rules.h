// The handlers of the battle loop under Zunak's rules: battle_loop.h's
// skeleton with a handler for each opcode and class of both modes, in which
// execution.h's step runs with them as constants, so that no decoding and
// no test of a mode is left at run time. Core::runBattle hands it every
// battle of two programs that both have a process, in a core whose fields
// are all residues of its size. Each of the three source files that include
// this one compiles one form of the loop (loop_forms.h), so that they
// compile side by side.
#pragma once

#include <cstdint>

#include "execution.h"
#include "process_queue.h"

// The handlers a program: the object format's opcodes times 6 times 6 mode
// classes (540 for its 15 opcodes).
#define BATTLE_LOOP_HUNDREDS 6
#include "battle_loop_forms.h"

namespace {

struct ZunakRules {
  static constexpr unsigned kHandlersPerProgram =
      execution::kNamedOpcodes * execution::kModeClasses * execution::kModeClasses;

  static constexpr unsigned handlerIndex(unsigned opcode, unsigned aMode, unsigned bMode) {
    return (opcode * execution::kModeClasses + aMode) * execution::kModeClasses + bMode;
  }

  // The handler of a dispatch code, within one program's handlers.
  static constexpr unsigned handlerOfCode(unsigned code) {
    const unsigned bMode = code & layout::kThreeBitMask;
    const unsigned aMode = (code >> 3) & layout::kThreeBitMask;
    const unsigned opcode = code >> 9;
    return handlerIndex(execution::opcodeClass(opcode), execution::modeClass(aMode), execution::modeClass(bMode));
  }

  // Measured: the papers of these rules gain nothing from it, and the
  // splitters and the imps of the largest core lose.
  using Extras = battle_loop::ReturnExtras;
  static constexpr bool kPrefetchOwnNext = false;
  // Measured: the splitters and the imps of the largest core lose by it.
  static constexpr bool kReadAgainThroughPc = false;

  // A queue holds at most 7999 entries (process_queue.h).
  template <class State>
  static constexpr std::uint32_t mostWaiting(const State&) {
    return ProcessQueue::kMostEntries;
  }

  // One step of program P through its handler K; returns whether P still has
  // a process.
  template <int P, unsigned K, class State>
  LOOP_INLINE static bool handle(State& s) {
    if constexpr (K < kHandlersPerProgram) {
      constexpr unsigned kModes = execution::kModeClasses;
      using Kind = execution::FixedKind<K / (kModes * kModes), K / kModes % kModes, K % kModes>;
      return execution::execute(s, battle_loop::WindowQueue<ZunakRules, P, State>{s}, Kind{}, s.pc, s.w);
    } else {
      // No word's code leads here. Not marked unreachable, which would move
      // the label to another section than the handlers it is counted from.
      return false;
    }
  }
};

static_assert(execution::kCodes == loop_layout::kCodes && execution::kCodeShift == loop_layout::kCodeShift);
static_assert(ZunakRules::handlerOfCode(loop_layout::kCodes - 1) ==
              ZunakRules::handlerIndex(0, execution::kUnnamedMode, execution::kUnnamedMode));

}  // namespace
