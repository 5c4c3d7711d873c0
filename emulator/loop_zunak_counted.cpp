// The counted form of the battle loop under Zunak's rules (battle_counts.h),
// for cores that track their writes and cores that do not, on a handler set
// of its own: one handler for each opcode and class of the A-mode, in which
// execution.h's step tells the B-mode's classes apart at run time. The forms
// that every battle runs keep a handler for each class of both modes
// (loop_zunak_rules.h); the counted form, which only the statistics run,
// gives up a little of its speed for a sixth of the handlers, which
// compile in a fraction of the time.
#include <cstdint>

#include "execution.h"
#include "process_queue.h"

// The handlers a program: the object format's opcodes times 6 mode classes
// (90 for its 15 opcodes).
#define BATTLE_LOOP_HUNDREDS 1
#include "battle_loop_forms.h"
#include "loop_forms.h"

namespace {

// The loop's state as the State of execution.h for the steps of program P,
// whose writes count as P's.
template <int P, class State>
struct ProgramState {
  State& s;
  std::uint32_t size;
  LOOP_INLINE std::uint64_t read(std::uint32_t address) const { return s.read(address); }
  LOOP_INLINE void write(std::uint32_t address, std::uint64_t w) const { s.template writeBy<P>(address, w); }
  LOOP_INLINE std::uint32_t reduce(std::uint32_t x) const { return s.reduce(x); }
  LOOP_INLINE void returns(std::int32_t value) const { s.returns(value); }
};

// A handler's kind: the opcode and the class of the A-mode fixed, the class
// of the B-mode read from the word.
template <unsigned Op, unsigned AM>
struct OpcodeKind {
  static constexpr unsigned opcode = Op;
  static constexpr unsigned aMode = AM;
  unsigned bMode;
};

struct CountedZunakRules {
  static constexpr unsigned kHandlersPerProgram = execution::kNamedOpcodes * execution::kModeClasses;

  // The handler of a dispatch code, within one program's handlers.
  static constexpr unsigned handlerOfCode(unsigned code) {
    return execution::opcodeClass(code >> 9) * execution::kModeClasses +
           execution::modeClass((code >> 3) & layout::kThreeBitMask);
  }

  using Extras = battle_loop::ReturnExtras;
  // The counted form is a plain form, which reads no word ahead.
  static constexpr bool kPrefetchOwnNext = false;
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
      const auto high = static_cast<std::uint32_t>(s.w >> execution::kHighShift);
      const OpcodeKind<K / execution::kModeClasses, K % execution::kModeClasses> kind{
          execution::modeClass((high >> layout::kBModeShift) & layout::kThreeBitMask)};
      ProgramState<P, State> view{s, s.size};
      return execution::execute(view, battle_loop::WindowQueue<CountedZunakRules, P, State>{s}, kind, s.pc, s.w);
    } else {
      // No word's code leads here. Not marked unreachable, which would move
      // the label to another section than the handlers it is counted from.
      return false;
    }
  }
};

static_assert(execution::kCodes == loop_layout::kCodes && execution::kCodeShift == loop_layout::kCodeShift);
static_assert(CountedZunakRules::handlerOfCode(loop_layout::kCodes - 1) == static_cast<unsigned>(Opcode::DAT) * execution::kModeClasses + execution::kUnnamedMode);

}  // namespace

battle_loop::Stop ZunakLoopForms::runCounted(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<CountedZunakRules, false, kCountedLookAhead, battle_loop::Counting<true>>(run);
}
