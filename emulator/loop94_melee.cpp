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
// next warrior's. After the step, the warrior's next step is resolved and
// kept with it: the steps of the others come before it, and the jump to it
// then waits only for the load of its handler, while the check that no step
// since has written its word waits for nothing. The turns go round in
// passes over the warriors alive, the last pass of the run perhaps short.
#define MELEE_HANDLER(P, H, T, U)                                 \
  LOOP_LABEL(P, H, T, U) : {                                      \
    if (!Rules94::template handle<0, LOOP_NUMBER(H, T, U)>(s)) {  \
      goto died;                                                  \
    }                                                             \
    turn->head = s.head[0];                                       \
    turn->tail = s.tail[0];                                       \
    MELEE_RESOLVE                                                 \
    if (++turn == end) [[unlikely]] {                             \
      MELEE_NEXT_PASS                                             \
    }                                                             \
    MELEE_DISPATCH                                                \
  }

// Keeps the next step of the warrior whose turn it is.
#define MELEE_RESOLVE                                             \
  {                                                               \
    const std::uint32_t nextPc = *s.head[0];                      \
    const std::uint64_t nextWord = s.read(nextPc);                \
    turn->pc = nextPc;                                            \
    turn->word = nextWord;                                        \
    turn->handler = table[nextWord >> loop_layout::kCodeShift];   \
  }

// Starts the next pass over the warriors, or ends the run.
#define MELEE_NEXT_PASS                                           \
  if (after == 0) {                                               \
    goto done;                                                    \
  }                                                               \
  turn = first;                                                   \
  end = first + (after < count ? after : count);                  \
  after -= static_cast<std::uint32_t>(end - first);

// Swaps in the window of the warrior whose turn it is, takes its next
// process and jumps to the handler of its word, unless a step since its
// last has written that word.
#define MELEE_DISPATCH                                            \
  s.head[0] = turn->head + 1;                                     \
  s.tail[0] = turn->tail;                                         \
  s.pc = turn->pc;                                                \
  s.w = turn->word;                                               \
  if (s.read(s.pc) != s.w) [[unlikely]] {                         \
    goto rewritten;                                               \
  }                                                               \
  goto* turn->handler;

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
  const auto count = static_cast<std::uint32_t>(run.count);
  Warrior* const first = run.alive;
  Warrior*& turn = s.pSpace.warrior;
  for (turn = first; turn != first + count; ++turn) {
    s.head[0] = turn->head;
    MELEE_RESOLVE
  }
  // The first pass from the warrior at `at`, then whole passes, then what
  // is left.
  turn = first + run.at;
  const std::uint32_t firstPass = count - static_cast<std::uint32_t>(run.at);
  Warrior* end = run.steps < firstPass ? turn + run.steps : first + count;
  std::uint32_t after = run.steps - static_cast<std::uint32_t>(end - turn);
  MELEE_DISPATCH

  LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, MELEE_HANDLER, 0)

  // A step whose word changed since its warrior's last step: that step with
  // the word as it is now.
rewritten:
  s.w = s.read(s.pc);
  goto* table[s.w >> loop_layout::kCodeShift];

died:
  turn->head = s.head[0];
  turn->tail = s.tail[0];
  run.taken = run.steps - (static_cast<std::uint32_t>(end - turn - 1) + after);
  run.died = true;
  run.at = static_cast<int>(turn - first);
  return;

done:
  run.taken = run.steps;
  run.died = false;
  run.at = turn == first + count ? 0 : static_cast<int>(turn - first);
}

}  // namespace melee_loop

#pragma GCC diagnostic pop
