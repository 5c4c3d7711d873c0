// The battle loop's form for battles of many warriors under the '94 rules
// (melee_loop.h): the '94 loop's handlers, each warrior's step through the
// handlers of program 0 with that warrior's window swapped in.

#include "loop94_rules.h"
#include "melee_loop.h"

#include <cassert>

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
// next warrior's. After the step, the word of the warrior's next step is
// kept with it: the steps of the others come first, and its next step
// starts from that word at once, while the check that no step since has
// written it waits for nothing.
#define MELEE_HANDLER(P, H, T, U)                                 \
  LOOP_LABEL(P, H, T, U) : {                                      \
    if (!Rules94::template handle<0, LOOP_NUMBER(H, T, U)>(s)) {  \
      goto died;                                                  \
    }                                                             \
    turn->head = s.head[0];                                       \
    turn->tail = s.tail[0];                                       \
    turn->word = s.read(*s.head[0]);                              \
    ++turn;                                                       \
    MELEE_DISPATCH                                                \
  }

// Swaps in the window of the warrior whose turn it is, takes its next
// process and jumps to the handler of its word, unless a step since its
// last has written that word, or the turn is at the end of a pass or of the
// run, whose word no core word equals.
#define MELEE_DISPATCH                                            \
  s.head[0] = turn->head;                                         \
  s.tail[0] = turn->tail;                                         \
  s.pc = take<0>(s);                                              \
  s.w = turn->word;                                               \
  if (s.read(s.pc) != s.w) [[unlikely]] {                         \
    goto rewritten;                                               \
  }                                                               \
  goto* table[s.w >> loop_layout::kCodeShift];

namespace {

// The first code that no word of the core has, or kCodes when there is
// none.
std::size_t unseenCode(const DispatchCodes& codes) {
  const std::uint64_t* const seen = codes.seen();
  for (std::size_t word = 0; word < DispatchCodes::kWords; ++word) {
    if (~seen[word] != 0) {
      return word * 64 + static_cast<std::size_t>(__builtin_ctzll(~seen[word]));
    }
  }
  return loop_layout::kCodes;
}

}  // namespace

namespace melee_loop {

bool runsWith(const DispatchCodes& codes) { return unseenCode(codes) < loop_layout::kCodes; }

void run94(MeleeRun& run) {
  constexpr std::size_t kPerProgram = 100 * BATTLE_LOOP_HUNDREDS;
  static_assert(Rules94::kHandlersPerProgram <= kPerProgram, "BATTLE_LOOP_HUNDREDS enumerates too few handlers");
  static const std::int32_t handlers[kPerProgram] = {LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, LOOP_OFFSET, 0)};
  void** const table = run.table;
  const std::uint64_t* const seen = run.codes->seen();
  if (run.fill) {
    char* const firstHandler = (char*)&&LOOP_LABEL(0, 0, 0, 0);
    for (std::size_t word = 0; word < DispatchCodes::kWords; ++word) {
      for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
        const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
        table[code] = firstHandler + handlers[Rules94::handlerOfCode(code)];
      }
    }
    run.fill = false;
  }

  LoopState<false, false, TurnExtras> s{};
  s.words = run.words;
  s.size = run.size;
  s.mostWaiting = run.mostWaiting;
  s.codesSeen = seen;
  const auto count = static_cast<std::uint32_t>(run.count);
  Warrior* const first = run.alive;
  Warrior* const last = run.alive + count;
  for (Warrior* warrior = first; warrior != last; ++warrior) {
    warrior->word = s.read(*warrior->head);
  }
  // The place after the last warrior ends each pass: its window holds one
  // address, and its word, `end`, is none of the core's (no step writes a
  // word of a code the core was not given).
  assert(runsWith(*run.codes));
  const std::uint64_t end = std::uint64_t{unseenCode(*run.codes)} << loop_layout::kCodeShift;
  std::uint32_t endEntry[2] = {0, 0};
  last->head = endEntry;
  last->tail = endEntry + 1;
  last->word = end;
  // The run: the rest of the pass from the warrior at `at`, then `passes`
  // more, whole but for a last one of `rest` steps (when rest is not 0); it
  // ends at `stop`, whose word is set to `end` once its pass starts.
  const auto at = static_cast<std::uint32_t>(run.at);
  Warrior*& turn = s.pSpace.warrior;
  turn = first + at;
  Warrior* stop = last;
  std::uint32_t passes = 0;
  std::uint32_t rest = 0;
  if (run.steps < count - at) {
    stop = turn + run.steps;
    stop->word = end;
  } else {
    rest = (run.steps - (count - at)) % count;
    passes = (run.steps - (count - at)) / count + (rest != 0 ? 1 : 0);
  }
  std::uint32_t pass = 0;
  MELEE_DISPATCH

  LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, MELEE_HANDLER, 0)

  // A step whose word changed since its warrior's last step: that step with
  // the word as it is now; or the end of a pass, or of the run.
rewritten:
  if (turn == stop) [[unlikely]] {
    if (pass == passes) {
      goto done;
    }
    ++pass;
    turn = first;
    if (pass == passes && rest != 0) {
      stop = first + rest;
      stop->word = end;
    }
    MELEE_DISPATCH
  }
  s.w = s.read(s.pc);
  goto* table[s.w >> loop_layout::kCodeShift];

died:
  turn->head = s.head[0];
  turn->tail = s.tail[0];
  run.taken = pass * count + static_cast<std::uint32_t>(turn - first) + 1 - at;
  run.died = true;
  run.at = static_cast<int>(turn - first);
  return;

done:
  run.taken = run.steps;
  run.died = false;
  run.at = turn == last ? 0 : static_cast<int>(turn - first);
}

}  // namespace melee_loop

#pragma GCC diagnostic pop
