// The forms of the battle loop themselves (battle_loop.h): the labels of a
// rule set's handlers, 100 * BATTLE_LOOP_HUNDREDS of them for each program
// (a source file defines BATTLE_LOOP_HUNDREDS before it includes this
// header), and the turns that jump from one to the next. Each source file
// that includes it compiles its own forms, for its own Rules.
#pragma once

#ifndef BATTLE_LOOP_HUNDREDS
#error "define BATTLE_LOOP_HUNDREDS before including battle_loop_forms.h"
#endif

#include <cstddef>
#include <cstdint>

#include "battle_loop.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// The handlers of a program, numbered 0 ... 100 * BATTLE_LOOP_HUNDREDS - 1.
#define LOOP_UNITS(X, P, H, T) X(P, H, T, 0) X(P, H, T, 1) X(P, H, T, 2) X(P, H, T, 3) X(P, H, T, 4) \
  X(P, H, T, 5) X(P, H, T, 6) X(P, H, T, 7) X(P, H, T, 8) X(P, H, T, 9)
#define LOOP_TENS(X, P, H) LOOP_UNITS(X, P, H, 0) LOOP_UNITS(X, P, H, 1) LOOP_UNITS(X, P, H, 2)     \
  LOOP_UNITS(X, P, H, 3) LOOP_UNITS(X, P, H, 4) LOOP_UNITS(X, P, H, 5) LOOP_UNITS(X, P, H, 6)        \
  LOOP_UNITS(X, P, H, 7) LOOP_UNITS(X, P, H, 8) LOOP_UNITS(X, P, H, 9)
#define LOOP_HUNDREDS_1(X, P) LOOP_TENS(X, P, 0)
#define LOOP_HUNDREDS_2(X, P) LOOP_HUNDREDS_1(X, P) LOOP_TENS(X, P, 1)
#define LOOP_HUNDREDS_3(X, P) LOOP_HUNDREDS_2(X, P) LOOP_TENS(X, P, 2)
#define LOOP_HUNDREDS_4(X, P) LOOP_HUNDREDS_3(X, P) LOOP_TENS(X, P, 3)
#define LOOP_HUNDREDS_5(X, P) LOOP_HUNDREDS_4(X, P) LOOP_TENS(X, P, 4)
#define LOOP_HUNDREDS_6(X, P) LOOP_HUNDREDS_5(X, P) LOOP_TENS(X, P, 5)
#define LOOP_HUNDREDS_7(X, P) LOOP_HUNDREDS_6(X, P) LOOP_TENS(X, P, 6)
#define LOOP_HUNDREDS_8(X, P) LOOP_HUNDREDS_7(X, P) LOOP_TENS(X, P, 7)
#define LOOP_HUNDREDS_OF(N, X, P) LOOP_HUNDREDS_##N(X, P)
#define LOOP_HUNDREDS(N, X, P) LOOP_HUNDREDS_OF(N, X, P)
#define LOOP_EACH_HANDLER(X) \
  LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, X, 0) LOOP_HUNDREDS(BATTLE_LOOP_HUNDREDS, X, 1)

#define LOOP_NUMBER(H, T, U) (H * 100 + T * 10 + U)
#define LOOP_LABEL(P, H, T, U) handler_##P##_##H##T##U
// A handler's place, as its distance from the first handler: a constant, so
// that the table of them needs no relocation when a tool starts.
#define LOOP_OFFSET(P, H, T, U) \
  static_cast<std::int32_t>((char*)&&LOOP_LABEL(P, H, T, U) - (char*)&&LOOP_LABEL(0, 0, 0, 0)),
// Takes program Q's next process, fetches its word and jumps to its handler.
#define LOOP_DISPATCH(Q)                                                   \
  s.pc = take<Q>(s);                                                       \
  s.w = s.read(s.pc);                                                      \
  goto* s.handler(Q, s.w);
// A step of program P, then the next of the other program, unless P has no
// process left or, after a step of program 1, the chunk is over.
//
// In the look-ahead form, the other program's next step is resolved before
// P's step runs: its pc, its word and its handler are loaded first, so that
// the jump's target is known long before the jump, and the next step's pc
// and word are ready when it starts, while the loads overlap the work of P's
// step. P's step may have written that word: it is read again afterwards (a
// store forwarded, where the step wrote it) and compared, a branch that is
// nearly never taken and that neither the jump nor the next step waits for.
// Where the rule set asks for it (kReadAgainThroughPc), it is read through
// s.pc, which an empty asm statement makes the compiler take for a new
// value: otherwise the compiler keeps the address of the first read for the
// second through the whole step, and in the '94 rules' handlers, a register
// short, spills the handler's address instead, so that the jump waits for a
// load from the stack.
// Where the rule set asks for it (kPrefetchOwnNext), the word of P's own
// next step, two steps on, is asked for too: the entry after the one taken,
// which holds an address of the core even where P has no other process.
// The plain form resolves the next step after P's step, with fewer
// instructions.
#define LOOP_HANDLER(P, H, T, U)                                  \
  LOOP_LABEL(P, H, T, U) : {                                      \
    std::uint32_t nextPc = 0;                                     \
    std::uint64_t nextW = 0;                                      \
    void* next = nullptr;                                         \
    if constexpr (kLookAhead) {                                   \
      nextPc = *s.head[1 - P];                                    \
      nextW = s.read(nextPc);                                     \
      next = s.handler(1 - P, nextW);                             \
      if constexpr (Rules::kPrefetchOwnNext) {                    \
        __builtin_prefetch(&s.words[*s.head[P]]);                 \
      }                                                           \
    }                                                             \
    if constexpr (Counts::kCounts) {                              \
      s.template executes<P>();                                   \
    }                                                             \
    if (!Rules::template handle<P, LOOP_NUMBER(H, T, U)>(s)) {    \
      goto ended;                                                 \
    }                                                             \
    if (P == 1 && s.head[1] == s.chunkEnd) [[unlikely]] {         \
      goto chunkOver;                                             \
    }                                                             \
    if constexpr (!kLookAhead) {                                  \
      LOOP_DISPATCH(1 - P)                                        \
    } else {                                                      \
      ++s.head[1 - P];                                            \
      s.pc = nextPc;                                              \
      if constexpr (Rules::kReadAgainThroughPc) {                 \
        asm("" : "+r"(s.pc));                                     \
      }                                                           \
      s.w = nextW;                                                \
      if (s.read(Rules::kReadAgainThroughPc ? s.pc : nextPc) != nextW) [[unlikely]] { \
        goto rewritten##P;                                        \
      }                                                           \
      goto* next;                                                 \
    }                                                             \
  }

// The heads and tails between the loop and the windows.
#define LOOP_SAVE_ENDS                            \
  for (int p = 0; p < 2; ++p) {                   \
    ends.head[p] = s.head[p];                     \
    ends.tail[p] = s.tail[p];                     \
  }
#define LOOP_LOAD_ENDS                            \
  for (int p = 0; p < 2; ++p) {                   \
    s.head[p] = ends.head[p];                     \
    s.tail[p] = ends.tail[p];                     \
  }                                               \
  chunk = chunkFor(run.pairs, s);                 \
  s.chunkEnd = s.head[1] + chunk;

namespace {

using namespace battle_loop;

// The turns of one form, from the state in `shared`, until it stops. The
// form works on a copy of that state, which it hands back when it stops: a
// reference held through the turns would take a register from the steps.
// With a Counting (battle_loop.h), the counted form: it counts each
// program's steps, and stays the one form throughout.
template <class Rules, bool kTracksWrites, bool kLookAhead, class Counts = NoCounting, class Ring>
[[gnu::noinline]] Stop runForm(LoopRun<Ring>& shared) {
  LoopRun<Ring> run = shared;
  const LoopBattle<Ring>& battle = *run.battle;
  constexpr std::size_t kPerProgram = 100 * BATTLE_LOOP_HUNDREDS;
  static_assert(Rules::kHandlersPerProgram <= kPerProgram, "BATTLE_LOOP_HUNDREDS enumerates too few handlers");
  static const std::int32_t handlers[2 * kPerProgram] = {LOOP_EACH_HANDLER(LOOP_OFFSET)};
  constexpr std::size_t form = Counts::kCounts ? loop_layout::kCountedForm : kLookAhead ? 0 : 1;
  if (battle.codes->added()[form]) {
    void** const table =
        Counts::kCounts
            ? counting::countedTableOf(battle.words)
            : reinterpret_cast<void**>(reinterpret_cast<char*>(battle.words) - loop_layout::tableOffset(kLookAhead));
    fillTable<Rules>(table, (char*)&&LOOP_LABEL(0, 0, 0, 0), handlers, battle.codes->seen(), DispatchCodes::kWords,
                     kPerProgram);
    battle.codes->added()[form] = false;
  }

  LoopState<kTracksWrites, kLookAhead, typename Rules::Extras, Counts> s{};
  s.words = battle.words;
  s.size = battle.size;
  s.writtenChunks = battle.writtenChunks;
  s.takeFrom(battle, run.first);
  s.codesSeen = battle.codes->seen();
  auto& ends = run.ends;
  std::uint32_t chunk = 0;
  LOOP_LOAD_ENDS
  if (run.oneStep) {
    LOOP_DISPATCH(1)
  }
  LOOP_DISPATCH(0)

  LOOP_EACH_HANDLER(LOOP_HANDLER)

  // After a step of program P that wrote the word of the other's next step
  // (in the look-ahead form): that step with the word as it is now. Apart
  // from the handlers, so that each handler's own jump stays a lone indirect
  // jump, which the compiler keeps in its handler instead of merging the
  // jumps.
rewritten0:
  __attribute__((unused));
  s.w = s.read(s.pc);
  goto* s.handler(1, s.w);
rewritten1:
  __attribute__((unused));
  s.w = s.read(s.pc);
  goto* s.handler(0, s.w);

chunkOver:
  run.pairs -= chunk;
  LOOP_SAVE_ENDS
  if (run.pairs == 0) {
    shared = run;
    return Stop::Done;
  }
  run.windows->compact(ends);
  if (!kTracksWrites && !Counts::kCounts && !run.formFixed && crowded(ends) != kLookAhead) {
    shared = run;
    return Stop::Switch;
  }
  LOOP_LOAD_ENDS
  LOOP_DISPATCH(0)

ended:
  LOOP_SAVE_ENDS
  run.dropped += s.dropped;
  shared = run;
  return Stop::Ended;
}

}  // namespace

#pragma GCC diagnostic pop
