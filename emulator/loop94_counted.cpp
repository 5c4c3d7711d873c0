// The counted form of the battle loop under the '94 rules (battle_counts.h),
// on a handler set of its own: one handler for each pair of opcode and
// handler modifier (loop94_pairs.h), in which execution94.h's step tells
// both modes apart at run time, and one for MOV.I with each pair of modes,
// which moves the words of nearly every warrior. The forms that every battle
// runs keep a handler for each class of the modes (loop94_rules.h); the
// counted form, which only the statistics run, gives up a little of its
// speed for a fifth of the handlers, which compile in a fraction of
// the time.
#include "loop94_pairs.h"

// The handlers a program: one per pair (78 for the opcodes of today), and
// 64 of MOV.I: 142.
#define BATTLE_LOOP_HUNDREDS 2
#include "battle_loop_forms.h"
#include "loop_forms.h"

namespace {

constexpr unsigned kModes = 8;
constexpr unsigned kMov = static_cast<unsigned>(Opcode::MOV);
constexpr unsigned kModifierI = static_cast<unsigned>(Modifier::I);

struct CountedRules94 {
  static constexpr unsigned kHandlersPerProgram = kPairs + kModes * kModes;

  // The handler of a dispatch code, within one program's handlers (MOV.I's
  // pair has a handler that no code leads to).
  static constexpr unsigned handlerOfCode(unsigned code) {
    const unsigned opcode = execution94::opcodeClass(code >> 9);
    const unsigned modifier = execution94::handlerModifier(opcode, (code >> 6) & layout::kThreeBitMask);
    if (opcode == kMov && modifier == kModifierI) {
      return kPairs + (code & (kModes * kModes - 1));
    }
    return pairIndex(opcode, modifier);
  }

  using Extras = battle_loop::PSpaceExtras;
  // The counted form is a plain form, which reads no word ahead.
  static constexpr bool kPrefetchOwnNext = false;
  static constexpr bool kReadAgainThroughPc = false;

  template <class State>
  LOOP_INLINE static std::uint32_t mostWaiting(const State& s) {
    return s.mostWaiting;
  }

  // One step of program P through its handler K; returns whether P still has
  // a process.
  template <int P, unsigned K, class State>
  LOOP_INLINE static bool handle(State& s) {
    if constexpr (K >= kPairs && K < kHandlersPerProgram) {
      ProgramState<P, State> view{s, s.size};
      return execution94::execute(
          view, battle_loop::WindowQueue<CountedRules94, P, State>{s},
          execution94::ExactKind<kMov, kModifierI, (K - kPairs) / kModes, (K - kPairs) % kModes>{}, s.pc, s.w);
    } else if constexpr (K < kHandlersPerProgram) {
      constexpr OpcodeModifier pair = kPairList[K];
      ProgramState<P, State> view{s, s.size};
      return execution94::execute(
          view, battle_loop::WindowQueue<CountedRules94, P, State>{s},
          execution94::FixedKind<pair.opcode, pair.modifier, execution94::kAnyMode, execution94::kAnyMode>{
              execution94::aModeOf(s.w), execution94::bModeOf(s.w)},
          s.pc, s.w);
    } else {
      // No word's code leads here. Not marked unreachable, which would move
      // the label to another section than the handlers it is counted from.
      return false;
    }
  }
};

static_assert(CountedRules94::handlerOfCode(loop_layout::kCodes - 1) < CountedRules94::kHandlersPerProgram);

}  // namespace

battle_loop::Stop LoopForms94::runCounted(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<CountedRules94, false, kCountedLookAhead, battle_loop::Counting<false>>(run);
}
