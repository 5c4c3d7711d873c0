// The battle loop of two programs under the '94 rules: the fast form of the
// turn rules of turns.h while both programs have a process.
//
// Each combination of program, opcode, modifier and the classes of both
// modes (direct, immediate, indirect: execution94.h) has its own handler, in
// which execution94.h's step runs with them as constants, so that only the
// six indirect modes are told apart at run time; modifiers that act alike
// for an opcode share a handler (handlerModifier). A table of handler
// addresses indexed by the word's dispatch code (its bits from the B-mode
// up: opcode, modifier and both modes) selects the handler; each handler
// ends by taking the other program's next process and jumping through the
// table itself, so that every handler has its own indirect jump. Each
// Core94 owns its table, filled for the codes of the words it was given.
//
// Jumping to a label's address is a GNU extension, which GCC and Clang both
// have.

#include <array>
#include <cstdint>

#include "core94.h"
#include "execution94.h"
#include "state94.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

namespace {

using execution94::kModeClasses;
using execution94::kModifiers;
using execution94::kOpcodes;

// The pairs of an opcode and a handler modifier, numbered in order.
struct OpcodeModifier {
  unsigned opcode;
  unsigned modifier;
};
constexpr bool isHandlerPair(unsigned opcode, unsigned modifier) {
  return execution94::opcodeClass(opcode) == opcode && execution94::handlerModifier(opcode, modifier) == modifier;
}
constexpr unsigned countPairs() {
  unsigned count = 0;
  for (unsigned opcode = 0; opcode < kOpcodes; ++opcode) {
    for (unsigned modifier = 0; modifier < kModifiers; ++modifier) {
      count += isHandlerPair(opcode, modifier) ? 1 : 0;
    }
  }
  return count;
}
constexpr unsigned kPairs = countPairs();
static_assert(kPairs == 78, "docs/engine.md counts the pairs and the handlers");
constexpr auto kPairList = [] {
  std::array<OpcodeModifier, kPairs> pairs{};
  unsigned next = 0;
  for (unsigned opcode = 0; opcode < kOpcodes; ++opcode) {
    for (unsigned modifier = 0; modifier < kModifiers; ++modifier) {
      if (isHandlerPair(opcode, modifier)) {
        pairs[next++] = {opcode, modifier};
      }
    }
  }
  return pairs;
}();
constexpr unsigned pairIndex(unsigned opcode, unsigned modifier) {
  for (unsigned p = 0; p < kPairs; ++p) {
    if (kPairList[p].opcode == opcode && kPairList[p].modifier == modifier) {
      return p;
    }
  }
  return kPairs;
}

// A program's handlers: one per pair and classes of the two modes.
constexpr unsigned kHandlersPerProgram = kPairs * kModeClasses * kModeClasses;

// The dispatch code of a word: its bits from the B-mode up.
constexpr unsigned kCodeShift = execution::kHighShift + layout::kBModeShift;
constexpr unsigned kCodes = Core94::kDispatchCodes;
static_assert(1u << (64 - kCodeShift) == kCodes);

// The handler of a dispatch code, within one program's handlers.
constexpr unsigned handlerOfCode(unsigned code) {
  const unsigned opcode = execution94::opcodeClass(code >> 9);
  const unsigned modifier = execution94::handlerModifier(opcode, (code >> 6) & layout::kThreeBitMask);
  const unsigned aClass = execution94::modeClassOf((code >> 3) & layout::kThreeBitMask);
  const unsigned bClass = execution94::modeClassOf(code & layout::kThreeBitMask);
  return (pairIndex(opcode, modifier) * kModeClasses + aClass) * kModeClasses + bClass;
}
static_assert(handlerOfCode(kCodes - 1) < kHandlersPerProgram);

// One step of program P through its handler K.
template <unsigned K, class State, class Ring>
[[gnu::always_inline]] inline bool handle(State& s, Ring* ring, std::uint32_t pc, std::uint64_t w) {
  if constexpr (K < kHandlersPerProgram) {
    constexpr OpcodeModifier pair = kPairList[K / (kModeClasses * kModeClasses)];
    return execution94::execute(
        s, execution94::RingQueue{ring},
        execution94::FixedKind<pair.opcode, pair.modifier, K / kModeClasses % kModeClasses, K % kModeClasses>{
            execution94::aModeOf(w), execution94::bModeOf(w)},
        pc, w);
  } else {
    // No word's code leads here. Not marked unreachable, which would move
    // the label to another section than the handlers it is counted from.
    return false;
  }
}

}  // namespace

// The handlers of a program, numbered 0 ... 799, of which the first
// kHandlersPerProgram are used.
#define LOOP94_UNITS(X, P, H, T) X(P, H, T, 0) X(P, H, T, 1) X(P, H, T, 2) X(P, H, T, 3) X(P, H, T, 4) \
  X(P, H, T, 5) X(P, H, T, 6) X(P, H, T, 7) X(P, H, T, 8) X(P, H, T, 9)
#define LOOP94_TENS(X, P, H) LOOP94_UNITS(X, P, H, 0) LOOP94_UNITS(X, P, H, 1) LOOP94_UNITS(X, P, H, 2)   \
  LOOP94_UNITS(X, P, H, 3) LOOP94_UNITS(X, P, H, 4) LOOP94_UNITS(X, P, H, 5) LOOP94_UNITS(X, P, H, 6)      \
  LOOP94_UNITS(X, P, H, 7) LOOP94_UNITS(X, P, H, 8) LOOP94_UNITS(X, P, H, 9)
#define LOOP94_EACH_OF_PROGRAM(X, P) LOOP94_TENS(X, P, 0) LOOP94_TENS(X, P, 1) LOOP94_TENS(X, P, 2) \
  LOOP94_TENS(X, P, 3) LOOP94_TENS(X, P, 4) LOOP94_TENS(X, P, 5) LOOP94_TENS(X, P, 6) LOOP94_TENS(X, P, 7)
#define LOOP94_EACH_HANDLER(X) LOOP94_EACH_OF_PROGRAM(X, 0) LOOP94_EACH_OF_PROGRAM(X, 1)
static_assert(kHandlersPerProgram <= 800, "the handler lists above enumerate 800 a program");

#define LOOP94_NUMBER(H, T, U) (H * 100 + T * 10 + U)
#define LOOP94_LABEL(P, H, T, U) handler94_##P##_##H##T##U
#define LOOP94_OFFSET(P, H, T, U) \
  static_cast<std::int32_t>((char*)&&LOOP94_LABEL(P, H, T, U) - (char*)&&LOOP94_LABEL(0, 0, 0, 0)),
// Takes program Q's next process, fetches its word and jumps to its handler.
#define LOOP94_DISPATCH(Q)                          \
  pc = rings[Q].take();                             \
  w = view[Q].read(pc);                             \
  goto* table[(Q)*kCodes + (w >> kCodeShift)];
// A step of program P, then the other program's, unless P has no process
// left or the budget is spent.
#define LOOP94_HANDLER(P, H, T, U)                                              \
  LOOP94_LABEL(P, H, T, U) :                                                    \
  if (!handle<LOOP94_NUMBER(H, T, U)>(view[P], &rings[P], pc, w)) {             \
    --budget;                                                                   \
    goto over;                                                                  \
  }                                                                             \
  if (--budget == 0) {                                                          \
    goto over;                                                                  \
  }                                                                             \
  LOOP94_DISPATCH(1 - P)

std::int32_t Core94::runLoop(int firstMover, std::int32_t budget) {
  static const std::int32_t handlers[2 * 800] = {LOOP94_EACH_HANDLER(LOOP94_OFFSET)};
  if (codesAdded_) {
    // The handlers of the codes seen, for both programs.
    char* const first = (char*)&&LOOP94_LABEL(0, 0, 0, 0);
    for (std::size_t word = 0; word < codesSeen_.size(); ++word) {
      for (std::uint64_t bits = codesSeen_[word]; bits != 0; bits &= bits - 1) {
        const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
        for (unsigned program = 0; program < 2; ++program) {
          table_[program * kCodes + code] = first + handlers[program * 800 + handlerOfCode(code)];
        }
      }
    }
    codesAdded_ = false;
  }
  void* const* const table = table_.get();
  ProcessRing94* const rings = rings_.data();
  execution94::State<> view[2] = {{memory_.get(), size_, pSpaces_[0], {}, codesSeen_.data()},
                                  {memory_.get(), size_, pSpaces_[1], {}, codesSeen_.data()}};
  std::uint32_t pc = 0;
  std::uint64_t w = 0;
  if (firstMover == 0) {
    LOOP94_DISPATCH(0)
  }
  LOOP94_DISPATCH(1)

  LOOP94_EACH_HANDLER(LOOP94_HANDLER)

over:
  return budget;
}

#pragma GCC diagnostic pop
