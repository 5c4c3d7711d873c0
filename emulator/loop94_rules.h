// The handlers of the battle loop under the '94 rules: battle_loop.h's
// skeleton with a handler for each combination of opcode, modifier and the
// classes of both modes (direct, immediate, indirect: execution94.h), in
// which execution94.h's step runs with them as constants, so that only the
// six indirect modes are told apart at run time; modifiers that act alike
// for an opcode share a handler (handlerModifier). Each of the two source
// files that include this one compiles one form of the loop
// (loop94_forms.h), so that the two compile side by side.
#pragma once

#include <array>
#include <cstdint>

#include "execution94.h"
#include "loop94_pairs.h"

// The handlers a program: the pairs of opcode and modifier (78 for the
// opcodes of today) times 3 times 3 mode classes, and 60 of MOV.I (below):
// 762.
#define BATTLE_LOOP_HUNDREDS 8
#include "battle_loop_forms.h"

namespace {

using execution94::kModeClasses;

// A program's handlers: one per pair and classes of the two modes, then one
// for each pair of modes of MOV.I of which one is indirect. MOV.I moves the
// words of nearly every warrior (the paper's copies, the stone's bombs)
// through its indirect modes, and a handler of its own for each spares the
// tests of the mode that the class's handler makes at run time.
constexpr unsigned kClassHandlers = kPairs * kModeClasses * kModeClasses;
constexpr unsigned kModes = 8;
constexpr bool isIndirect(unsigned mode) {
  return execution94::modeClassOf(mode) == execution94::kIndirectClass;
}
// The exact handlers' modes, in order: every pair with an indirect mode.
constexpr auto kExactModes = [] {
  std::array<std::array<unsigned, 2>, kModes * kModes - 4> modes{};
  unsigned next = 0;
  for (unsigned a = 0; a < kModes; ++a) {
    for (unsigned b = 0; b < kModes; ++b) {
      if (isIndirect(a) || isIndirect(b)) {
        modes[next++] = {a, b};
      }
    }
  }
  return modes;
}();
constexpr unsigned kHandlersPerProgram = kClassHandlers + static_cast<unsigned>(kExactModes.size());

constexpr unsigned kMov = static_cast<unsigned>(Opcode::MOV);
constexpr unsigned kModifierI = static_cast<unsigned>(Modifier::I);

// The handler of a dispatch code, within one program's handlers.
constexpr unsigned handlerOfCode(unsigned code) {
  const unsigned opcode = execution94::opcodeClass(code >> 9);
  const unsigned modifier = execution94::handlerModifier(opcode, (code >> 6) & layout::kThreeBitMask);
  const unsigned aMode = (code >> 3) & layout::kThreeBitMask;
  const unsigned bMode = code & layout::kThreeBitMask;
  if (opcode == kMov && modifier == kModifierI && (isIndirect(aMode) || isIndirect(bMode))) {
    for (unsigned k = 0; k < kExactModes.size(); ++k) {
      if (kExactModes[k][0] == aMode && kExactModes[k][1] == bMode) {
        return kClassHandlers + k;
      }
    }
  }
  const unsigned aClass = execution94::modeClassOf(aMode);
  const unsigned bClass = execution94::modeClassOf(bMode);
  return (pairIndex(opcode, modifier) * kModeClasses + aClass) * kModeClasses + bClass;
}
static_assert(handlerOfCode(loop_layout::kCodes - 1) < kHandlersPerProgram);

struct Rules94 {
  static constexpr unsigned kHandlersPerProgram = ::kHandlersPerProgram;
  static constexpr unsigned handlerOfCode(unsigned code) { return ::handlerOfCode(code); }

  // The papers of the '94 hills, whose copies' processes run in no order
  // that the caches follow, gain by it.
  using Extras = battle_loop::PSpaceExtras;
  static constexpr bool kPrefetchOwnNext = true;
  // Measured: the papers, the stones and the paper against the stone gain by
  // it, the sample paper of `Zuntour --hill` most.
  static constexpr bool kReadAgainThroughPc = true;

  // A program has at most the settings' processes.
  template <class State>
  LOOP_INLINE static std::uint32_t mostWaiting(const State& s) {
    return s.mostWaiting;
  }

  // One step of program P through its handler K; returns whether P still has
  // a process.
  template <int P, unsigned K, class State>
  LOOP_INLINE static bool handle(State& s) {
    if constexpr (K >= kClassHandlers && K < kHandlersPerProgram) {
      constexpr auto modes = kExactModes[K - kClassHandlers];
      ProgramState<P, State> view{s, s.size};
      return execution94::execute(view, battle_loop::WindowQueue<Rules94, P, State>{s},
                                  execution94::ExactKind<kMov, kModifierI, modes[0], modes[1]>{}, s.pc, s.w);
    } else if constexpr (K < kHandlersPerProgram) {
      constexpr OpcodeModifier pair = kPairList[K / (kModeClasses * kModeClasses)];
      ProgramState<P, State> view{s, s.size};
      return execution94::execute(
          view, battle_loop::WindowQueue<Rules94, P, State>{s},
          execution94::FixedKind<pair.opcode, pair.modifier, K / kModeClasses % kModeClasses, K % kModeClasses>{
              execution94::aModeOf(s.w), execution94::bModeOf(s.w)},
          s.pc, s.w);
    } else {
      // No word's code leads here. Not marked unreachable, which would move
      // the label to another section than the handlers it is counted from.
      return false;
    }
  }
};

}  // namespace

