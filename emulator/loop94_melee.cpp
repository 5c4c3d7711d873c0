// The battle loop's form for battles of many warriors under the '94 rules
// (melee_loop.h): the '94 loop's handlers, each program's step through the
// handlers of program 0 with that program's window and P-space swapped in.

#include "loop94_rules.h"
#include "melee_loop.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// A step of the warrior whose window is in the loop's program 0, then the
// next warrior's.
#define MELEE_HANDLER(P, H, T, U)                                 \
  LOOP_LABEL(P, H, T, U) : {                                      \
    if (!Rules94::template handle<0, LOOP_NUMBER(H, T, U)>(s)) {  \
      goto died;                                                  \
    }                                                             \
    run.head[current] = s.head[0];                                \
    run.tail[current] = s.tail[0];                                \
    if (--remaining == 0) [[unlikely]] {                          \
      goto done;                                                  \
    }                                                             \
    if (++at == count) {                                          \
      at = 0;                                                     \
    }                                                             \
    MELEE_DISPATCH                                                \
  }

// Swaps in the warrior at `at`, takes its next process, fetches its word and
// jumps to its handler.
#define MELEE_DISPATCH                     \
  current = run.alive[at];                 \
  s.head[0] = run.head[current];           \
  s.tail[0] = run.tail[current];           \
  s.pSpace[0] = run.pSpace[current];       \
  s.pc = take<0>(s);                       \
  s.w = s.read(s.pc);                      \
  goto* table[s.w >> loop_layout::kCodeShift];

namespace melee_loop {

void run94(MeleeRun& run) {
  constexpr std::size_t kPerProgram = 100 * BATTLE_LOOP_HUNDREDS;
  static_assert(Rules94::kHandlersPerProgram <= kPerProgram, "BATTLE_LOOP_HUNDREDS enumerates too few handlers");
  static const std::int32_t handlers[kPerProgram] = {LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, LOOP_OFFSET, 0)};
  void** const table = run.table;
  char* const first = (char*)&&LOOP_LABEL(0, 0, 0, 0);
  const std::uint64_t* const seen = run.codes->seen();
  for (std::size_t word = 0; word < DispatchCodes::kWords; ++word) {
    for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
      const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      table[code] = first + handlers[Rules94::handlerOfCode(code)];
    }
  }

  LoopState<false, false, PSpaceExtras> s{};
  s.words = run.words;
  s.size = run.size;
  s.mostWaiting = run.mostWaiting;
  s.codesSeen = seen;
  std::uint32_t remaining = run.steps;
  int at = run.at;
  const int count = run.count;
  int current = 0;
  MELEE_DISPATCH

  LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, MELEE_HANDLER, 0)

died:
  run.head[current] = s.head[0];
  run.tail[current] = s.tail[0];
  run.taken = run.steps - remaining + 1;
  run.died = true;
  run.at = at;
  return;

done:
  run.taken = run.steps;
  run.died = false;
  run.at = at + 1 == count ? 0 : at + 1;
}

}  // namespace melee_loop

#pragma GCC diagnostic pop
