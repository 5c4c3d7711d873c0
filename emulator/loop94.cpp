// The battle loop of two programs under the '94 rules: the fast form of the
// turn rules of turns.h while both programs have a process.
//
// Each combination of program, opcode and modifier has its own handler, in
// which execution94.h's step runs with the opcode and the modifier as
// constants; the modes stay values read from the word, so the loop has 2 x
// 19 x 8 handlers rather than one per combination of modes. A table of
// handler addresses indexed by the word's top byte (opcode and modifier)
// selects the handler; each handler ends by taking the other program's next
// process and jumping through the table itself, so that every handler has
// its own indirect jump. Each Core94 owns its table.
//
// Jumping to a label's address is a GNU extension, which GCC and Clang both
// have.

#include <cstdint>

#include "core94.h"
#include "execution94.h"
#include "state94.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

namespace {

using execution94::kModifiers;
using execution94::kOpcodes;
constexpr unsigned kHandlersPerProgram = kOpcodes * kModifiers;
// The top byte of a word: opcode and modifier.
constexpr unsigned kCodeShift = execution::kHighShift + layout::kModifierShift;
constexpr unsigned kCodes = 256;
static_assert(1u << (64 - kCodeShift) == kCodes);

constexpr unsigned handlerOfCode(unsigned code) {
  return execution94::opcodeClass(code >> 3) * kModifiers + execution94::modifierClass(code & layout::kThreeBitMask);
}

}  // namespace

#define LOOP94_EACH_MODIFIER(X, P, OP) X(P, OP, 0) X(P, OP, 1) X(P, OP, 2) X(P, OP, 3) X(P, OP, 4) X(P, OP, 5) \
  X(P, OP, 6) X(P, OP, 7)
#define LOOP94_EACH_OPCODE(X, P) LOOP94_EACH_MODIFIER(X, P, 0) LOOP94_EACH_MODIFIER(X, P, 1)                  \
  LOOP94_EACH_MODIFIER(X, P, 2) LOOP94_EACH_MODIFIER(X, P, 3) LOOP94_EACH_MODIFIER(X, P, 4)                    \
  LOOP94_EACH_MODIFIER(X, P, 5) LOOP94_EACH_MODIFIER(X, P, 6) LOOP94_EACH_MODIFIER(X, P, 7)                    \
  LOOP94_EACH_MODIFIER(X, P, 8) LOOP94_EACH_MODIFIER(X, P, 9) LOOP94_EACH_MODIFIER(X, P, 10)                   \
  LOOP94_EACH_MODIFIER(X, P, 11) LOOP94_EACH_MODIFIER(X, P, 12) LOOP94_EACH_MODIFIER(X, P, 13)                 \
  LOOP94_EACH_MODIFIER(X, P, 14) LOOP94_EACH_MODIFIER(X, P, 15) LOOP94_EACH_MODIFIER(X, P, 16)                 \
  LOOP94_EACH_MODIFIER(X, P, 17) LOOP94_EACH_MODIFIER(X, P, 18)
#define LOOP94_EACH_HANDLER(X) LOOP94_EACH_OPCODE(X, 0) LOOP94_EACH_OPCODE(X, 1)
static_assert(kOpcodes == 19 && kModifiers == 8, "the handler lists above enumerate these");

#define LOOP94_LABEL(P, OP, MOD) handler94_##P##_##OP##_##MOD
#define LOOP94_OFFSET(P, OP, MOD) \
  static_cast<std::int32_t>((char*)&&LOOP94_LABEL(P, OP, MOD) - (char*)&&LOOP94_LABEL(0, 0, 0)),
// Takes program Q's next process, fetches its word and jumps to its handler.
#define LOOP94_DISPATCH(Q)                          \
  pc = rings[Q].take();                             \
  w = view[Q].read(pc);                             \
  goto* table[(Q)*kCodes + (w >> kCodeShift)];
// A step of program P, then the other program's, unless P has no process
// left or the budget is spent.
#define LOOP94_HANDLER(P, OP, MOD)                                                                         \
  LOOP94_LABEL(P, OP, MOD) :                                                                               \
  if (!execution94::execute(view[P], execution94::RingQueue{&rings[P]},                                    \
                            execution94::FixedKind<OP, MOD>{execution94::aModeOf(w), execution94::bModeOf(w)}, \
                            pc, w)) {                                                                      \
    --budget;                                                                                              \
    goto over;                                                                                             \
  }                                                                                                        \
  if (--budget == 0) {                                                                                     \
    goto over;                                                                                             \
  }                                                                                                        \
  LOOP94_DISPATCH(1 - P)

std::int32_t Core94::runLoop(int firstMover, std::int32_t budget) {
  static const std::int32_t handlers[2 * kHandlersPerProgram] = {LOOP94_EACH_HANDLER(LOOP94_OFFSET)};
  if (!tableFilled_) {
    char* const first = (char*)&&LOOP94_LABEL(0, 0, 0);
    for (unsigned program = 0; program < 2; ++program) {
      for (unsigned code = 0; code < kCodes; ++code) {
        table_[program * kCodes + code] = first + handlers[program * kHandlersPerProgram + handlerOfCode(code)];
      }
    }
    tableFilled_ = true;
  }
  void* const* const table = table_.data();
  ProcessRing94* const rings = rings_.data();
  execution94::State<> view[2] = {{memory_.get(), size_, pSpaces_[0]}, {memory_.get(), size_, pSpaces_[1]}};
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
