// The battle loop's form for battles of many warriors under the '94 rules
// (melee_loop.h): the '94 loop's handlers, each warrior's step through the
// handlers of program 0 with that warrior's window swapped in.

#include "loop94_rules.h"
#include "melee_loop.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

namespace {

using melee_loop::Warrior;

// What the '94 handlers reach besides the words and the window: how many
// processes a warrior may have, and the P-space of program 0, which is the
// P-space of the warrior whose turn it is. The turn is that warrior itself,
// held here so that only the steps that reach P-space read its view.
struct TurnExtras {
  std::uint32_t mostWaiting;
  struct Turn {
    Warrior* warrior;
    LOOP_INLINE const PSpaceView& operator[](int) const { return warrior->pSpace; }
  } pSpace;
};

}  // namespace

// A step of the warrior whose window is in the loop's program 0, then the
// next warrior's.
#define MELEE_HANDLER(P, H, T, U)                                 \
  LOOP_LABEL(P, H, T, U) : {                                      \
    if (!Rules94::template handle<0, LOOP_NUMBER(H, T, U)>(s)) {  \
      goto died;                                                  \
    }                                                             \
    turn->head = s.head[0];                                       \
    turn->tail = s.tail[0];                                       \
    if (--remaining == 0) [[unlikely]] {                          \
      goto done;                                                  \
    }                                                             \
    if (++turn == last) {                                         \
      turn = first;                                               \
    }                                                             \
    MELEE_DISPATCH                                                \
  }

// Swaps in the window of the warrior whose turn it is, takes its next
// process, fetches its word and jumps to its handler.
#define MELEE_DISPATCH          \
  s.head[0] = turn->head;       \
  s.tail[0] = turn->tail;       \
  s.pc = take<0>(s);            \
  s.w = s.read(s.pc);           \
  goto* table[s.w >> loop_layout::kCodeShift];

namespace melee_loop {

void run94(MeleeRun& run) {
  constexpr std::size_t kPerProgram = 100 * BATTLE_LOOP_HUNDREDS;
  static_assert(Rules94::kHandlersPerProgram <= kPerProgram, "BATTLE_LOOP_HUNDREDS enumerates too few handlers");
  static const std::int32_t handlers[kPerProgram] = {LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, LOOP_OFFSET, 0)};
  void** const table = run.table;
  char* const firstHandler = (char*)&&LOOP_LABEL(0, 0, 0, 0);
  const std::uint64_t* const seen = run.codes->seen();
  for (std::size_t word = 0; word < DispatchCodes::kWords; ++word) {
    for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
      const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      table[code] = firstHandler + handlers[Rules94::handlerOfCode(code)];
    }
  }

  LoopState<false, false, TurnExtras> s{};
  s.words = run.words;
  s.size = run.size;
  s.mostWaiting = run.mostWaiting;
  s.codesSeen = seen;
  std::uint32_t remaining = run.steps;
  Warrior* const first = run.alive;
  Warrior* const last = run.alive + run.count;
  Warrior*& turn = s.pSpace.warrior;
  turn = run.alive + run.at;
  MELEE_DISPATCH

  LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, MELEE_HANDLER, 0)

died:
  turn->head = s.head[0];
  turn->tail = s.tail[0];
  run.taken = run.steps - remaining + 1;
  run.died = true;
  run.at = static_cast<int>(turn - first);
  return;

done:
  run.taken = run.steps;
  run.died = false;
  run.at = turn + 1 == last ? 0 : static_cast<int>(turn + 1 - first);
}

}  // namespace melee_loop

#pragma GCC diagnostic pop
