// The battle loop under the object format's rules: battle_loop.h's skeleton
// with a handler for each opcode and class of both modes, in which
// execution.h's step runs with them as constants, so that no decoding and
// no test of a mode is left at run time. Core::runBattle hands it every
// battle of two programs that both have a process, in a core whose fields
// are all residues of its size.
//
// The loop is a template on whether the core tracks its writes; each of the
// two source files that include this one makes one of its two forms.
#pragma once

#include <cstdint>

#include "core.h"
#include "execution.h"

// The handlers a program: 15 opcodes times 6 times 6 mode classes, 540.
#define BATTLE_LOOP_HUNDREDS 6
#include "battle_loop_forms.h"

namespace {

struct ClassicRules {
  static constexpr unsigned kHandlersPerProgram =
      execution::kNamedOpcodes * execution::kModeClasses * execution::kModeClasses;
  static_assert(kHandlersPerProgram == 540, "docs/engine.md counts the handlers");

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
      return execution::execute(s, battle_loop::WindowQueue<ClassicRules, P, State>{s},
                                execution::FixedKind<K / (kModes * kModes), K / kModes % kModes, K % kModes>{}, s.pc,
                                s.w);
    } else {
      // No word's code leads here. Not marked unreachable, which would move
      // the label to another section than the handlers it is counted from.
      return false;
    }
  }
};

// The forms of the loop, compiled here.
struct ClassicForms {
  template <bool kTracksWrites, bool kLookAhead>
  static battle_loop::Stop run(battle_loop::LoopRun<ProcessRing>& loop) {
    return runForm<ClassicRules, kTracksWrites, kLookAhead>(loop);
  }
};

static_assert(execution::kCodes == loop_layout::kCodes && execution::kCodeShift == loop_layout::kCodeShift);
static_assert(ClassicRules::handlerOfCode(loop_layout::kCodes - 1) ==
              ClassicRules::handlerIndex(0, execution::kUnnamedMode, execution::kUnnamedMode));

}  // namespace

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to Core::step. With
// oneStep it executes one step of program `firstMover` alone.
template <bool kTracksWrites>
std::int32_t Core::runDispatched(int firstMover, std::int32_t budget, bool oneStep) {
  const battle_loop::LoopBattle<ProcessRing> battle{memory_,
                                                    coreSize_,
                                                    writtenChunks_.get(),
                                                    &returnValue_,
                                                    &returned_,
                                                    &codes_,
                                                    ProcessQueue::kMostEntries,
                                                    {&queues_[0].ring(), &queues_[1].ring()},
                                                    {},
                                                    mapping_->windows(),
                                                    kLoopWindowEntries,
                                                    loopForm_};
  return battle_loop::runLoop<ClassicForms, kTracksWrites>(battle, firstMover, budget, oneStep,
                                                           [this](int program) { step(program); });
}
