// The battle loop of two programs, written for speed, for both rule sets:
// the skeleton that the loop of each rule set fills in with its handlers
// (loop_zunak_rules.h for Zunak's rules, loop94_rules.h for the '94
// rules). It is the fast form of the turn rules of turns.h, and each of its
// steps runs the one statement of a step in the rule set's execution header,
// as the core's plain step does; tests and the engine's fuzz targets hold
// the loop to the plain turns.
//
// The work of one step is cut to what the word at pc asks for. The rule set
// numbers its handlers, 0 ... kHandlersPerProgram - 1 for each program, each
// a combination of opcode and mode classes (and, under the '94 rules, a
// modifier), in which the step runs with them as constants. A table of
// handler addresses, indexed by the word's dispatch code (its bits from the
// B-mode up: opcode, modifier and both modes), selects the handler; each
// handler jumps to the other program's next handler itself, so that every
// handler has its own indirect jump, well predicted where the programs' steps
// follow a pattern. Where they do not (the thousands of processes of a paper
// run the words of its copies in no order that a predictor can learn), the
// cost of a step is the wait for the jump's target: so in the look-ahead
// form of the loop each handler resolves the other program's next step
// (entry, word, handler) before it runs its own, and checks afterwards that
// its own step did not write that word (LOOP_HANDLER). Where the steps are
// predicted, that costs more than it saves, and the plain form, which
// resolves the next step after the step, runs instead: the loop chooses its
// form at the end of every chunk by how many processes wait (runForm). The
// state of the battle (both queues, the core) stays in locals that the
// compiler keeps in registers; each form's table lies before the core's
// words, and is reached from their address. Each core owns its tables, so
// cores on different threads share nothing.
//
// A source file that compiles forms of the loop (runForm, in
// battle_loop_forms.h) first defines BATTLE_LOOP_HUNDREDS, the hundreds of
// handlers a program that its rule set needs (1 ... 8), includes that
// header, and then defines a Rules type with:
//   kHandlersPerProgram                 at most 100 * BATTLE_LOOP_HUNDREDS
//   handlerOfCode(code)                 the handler of a dispatch code
//   handle<P, K>(state)                 step of program P through handler K
//                                       (for K >= kHandlersPerProgram, false)
//   mostWaiting(state)                  how many processes a program may have
//   Extras                              ReturnExtras or PSpaceExtras (below)
//   kPrefetchOwnNext                    whether a step of the look-ahead form
//                                       also asks for the word of its own
//                                       program's next step early
//   kReadAgainThroughPc                 whether a step of the look-ahead form
//                                       reads the other program's next word
//                                       again through a fresh pc
//                                       (battle_loop_forms.h)
//
// Jumping to a label's address is a GNU extension, which GCC and Clang both
// have.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "battle_counts.h"
#include "dispatch_codes.h"
#include "execution.h"
#include "loop_layout.h"
#include "pspace_view.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

#define LOOP_INLINE STEP_INLINE

namespace battle_loop {

using loop_layout::kChunk;
using loop_layout::kCodes;
using loop_layout::kCodeShift;

// Fills a core's table (program 0's entries, then program 1's) for the codes
// of the words that the core has been given before a battle in it starts,
// which are all the codes it can meet: a table filled whole would cost every
// run of a tool the first writes to all of its 64 pages, more than a round
// of a battle. The handlers are at their distances from `first`. Kept out of
// the loop's function, where its registers would weigh on the allocation of
// the loop's.
template <class Rules>
[[gnu::noinline]] void fillTable(void** table, char* first, const std::int32_t* handlers,
                                 const std::uint64_t* codesSeen, std::size_t codeWords, std::size_t perProgram) {
  for (std::size_t word = 0; word < codeWords; ++word) {
    for (std::uint64_t bits = codesSeen[word]; bits != 0; bits &= bits - 1) {
      const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      for (unsigned program = 0; program < 2; ++program) {
        table[program * kCodes + code] = first + handlers[program * perProgram + Rules::handlerOfCode(code)];
      }
    }
  }
}

// The parts of the loop's state that one rule set's steps alone reach, taken
// from the battle (LoopBattle) when a form starts: where a RET's value goes
// (Zunak's rules), and how many processes a program may have
// and each program's P-space (the '94 rules). `first` is the program that
// is the loop's program 0.
struct ReturnExtras {
  std::int32_t* returnValue;
  bool* returned;

  template <class Battle>
  void takeFrom(const Battle& battle, std::size_t) {
    returnValue = battle.returnValue;
    returned = battle.returned;
  }
  LOOP_INLINE void returns(std::int32_t value) {
    *returnValue = value;
    *returned = true;
  }
};
struct PSpaceExtras {
  std::uint32_t mostWaiting;
  PSpaceView pSpace[2];  // by loop program

  template <class Battle>
  void takeFrom(const Battle& battle, std::size_t first) {
    mostWaiting = battle.mostWaiting;
    pSpace[0] = battle.pSpace[first];
    pSpace[1] = battle.pSpace[1 - first];
  }
};

// What a form of the loop counts of each program's steps (battle_counts.h):
// nothing, in the forms that every battle runs, whose code it leaves as it
// is; or, in the counted form of each rule set, the marks of each step's pc
// and each write, and each SPL that adds a process. The counted form runs
// on its own table of handlers, which the battle hands it; where
// kMayTrackWrites, it also marks the written chunks of a core that tracks
// its writes, so that one counted form serves every core of a rule set.
struct NoCounting {
  static constexpr bool kCounts = false;
  static constexpr bool kMayTrackWrites = false;
};
// The counted form keeps nothing of its own: it reaches its table and the
// marks from the words (battle_counts.h); the loop's program P counts in
// slot P.
template <bool kTracks>
struct Counting {
  static constexpr bool kCounts = true;
  static constexpr bool kMayTrackWrites = kTracks;
};

// Everything a step works on, as locals of the loop: the words, the two queue
// windows, and what the rule sets' steps also reach (a RET's value, the
// chunks a huge core marks as written, each program's P-space). In a core
// that tracks its writes, every write also marks its chunk.
//
// The loop holds each program's waiting processes in a window of its own
// buffer instead of the core's ring: entries [head, tail), taken from the
// front and pushed at the back with no wrapping. The loop runs in chunks in
// which each program executes at most kChunk steps; between chunks it moves
// the entries back to the start of the buffers. Each step pushes at most two
// entries, so a buffer of mostWaiting + 2 * kChunk + 1 entries never
// overflows.
//
// What only one rule set's steps reach comes from its Rules::Extras (below),
// so that the other's loop keeps no register or slot for it.
template <bool kTracksWrites, bool kLookAhead, class Extras, class Counts = NoCounting>
struct LoopState : Extras, Counts {
  Instruction* words;  // as the core stores them
  std::uint32_t size;
  // The core's marks of the chunks written (see Core::clear), where it
  // tracks its writes.
  std::uint8_t* writtenChunks;
  // The loop's program 0 is the battle's first mover, program 1 the other.
  // The chunk ends when program 1's head reaches chunkEnd: the programs take
  // turns, so both have executed the same number of steps then.
  const std::uint32_t* chunkEnd;
  std::uint32_t* head[2];
  std::uint32_t* tail[2];
  // Entries that a RET dropped without executing them.
  std::int32_t dropped;
  // The step being executed: its pc and the word there, as fetched.
  std::uint32_t pc;
  std::uint64_t w;
  // The dispatch codes of the words the core has been given, for which the
  // tables are filled: no step writes a word of another code
  // (docs/engine.md), which write() asserts.
  const std::uint64_t* codesSeen;

  // The handler of program `program` for the word w, from the core's table
  // of this form's handlers, which lies before its words: an offset from the
  // words' address, so that the table takes no register of its own.
  LOOP_INLINE void* handler(int program, std::uint64_t word) const {
    if constexpr (Counts::kCounts) {
      return counting::countedTableOf(words)[static_cast<std::size_t>(program) * kCodes + (word >> kCodeShift)];
    }
    const auto* table =
        reinterpret_cast<void* const*>(reinterpret_cast<const char*>(words) - loop_layout::tableOffset(kLookAhead));
    return table[static_cast<std::size_t>(program) * kCodes + (word >> kCodeShift)];
  }
  LOOP_INLINE std::uint64_t read(std::uint32_t address) const {
    assert(address < size);
    std::uint64_t word;
    std::memcpy(&word, &words[address], sizeof word);
    return word;
  }
  LOOP_INLINE bool codeSeen(std::uint64_t word) const {
    const auto code = static_cast<unsigned>(word >> kCodeShift);
    return ((codesSeen[code / 64] >> (code % 64)) & 1) != 0;
  }
  LOOP_INLINE void write(std::uint32_t address, std::uint64_t word) {
    assert(address < size);
    assert(codeSeen(word));
    if constexpr (kTracksWrites) {
      writtenChunks[address >> loop_layout::kWrittenChunkShift] = 1;
    } else if constexpr (Counts::kMayTrackWrites) {
      if (writtenChunks != nullptr) {
        writtenChunks[address >> loop_layout::kWrittenChunkShift] = 1;
      }
    }
    std::memcpy(static_cast<void*>(&words[address]), &word, sizeof word);
  }
  // A write of a step of program P, and what the counted form counts of
  // P's steps.
  template <int P>
  LOOP_INLINE void writeBy(std::uint32_t address, std::uint64_t word) {
    counting::mark(counting::marksOf(words), size, address, counting::writtenBit(P));
    write(address, word);
  }
  template <int P>
  LOOP_INLINE void executes() {
    counting::mark(counting::marksOf(words), size, pc, counting::executedBit(P));
  }
  template <int P>
  LOOP_INLINE void splits(std::uint32_t processes) {
    counting::split(counting::marksOf(words), size, P, processes);
  }
  // The loop runs only on cores whose fields are all residues, and
  // execution keeps them so: every sum that a step reduces is then a sum of
  // two residues.
  LOOP_INLINE std::uint32_t reduce(std::uint32_t x) const { return ::reduce<ValueRange::Residues>(x, size); }
};

// The window of program P as the Queue of the execution headers: taking the
// next entry, which must exist; pushing where a slot is known to be free
// (the step took one); pushing where the queue may be full, which drops the
// address.
template <int P, class State>
LOOP_INLINE std::uint32_t take(State& s) {
  return *s.head[P]++;
}
template <class Rules, int P, class State>
struct WindowQueue {
  State& s;
  LOOP_INLINE void push(std::uint32_t address) const { *s.tail[P]++ = address; }
  LOOP_INLINE void pushUnlessFull(std::uint32_t address) const {
    if (static_cast<std::size_t>(s.tail[P] - s.head[P]) < Rules::mostWaiting(s)) {
      *s.tail[P]++ = address;
      if constexpr (State::kCounts) {
        s.template splits<P>(static_cast<std::uint32_t>(s.tail[P] - s.head[P]));
      }
    }
  }
  LOOP_INLINE void dropAll() const {
    s.dropped += static_cast<std::int32_t>(s.tail[P] - s.head[P]);
    s.head[P] = s.tail[P];
  }
  LOOP_INLINE bool empty() const { return s.head[P] == s.tail[P]; }
};

// The turns of each program in the next chunk, of `pairs` left: as many as
// the programs have processes waiting (at least kShortestChunk), so that
// moving them costs little per step, while short queues keep to a few pages
// of their windows; at most kChunk.
constexpr std::uint32_t kShortestChunk = 512;
template <class State>
LOOP_INLINE std::uint32_t chunkFor(std::uint32_t pairs, const State& s) {
  const auto waiting = static_cast<std::uint32_t>((s.tail[0] - s.head[0]) + (s.tail[1] - s.head[1]));
  const std::uint32_t chunk = waiting < kShortestChunk ? kShortestChunk : waiting < kChunk ? waiting : kChunk;
  return pairs < chunk ? pairs : chunk;
}

// The two windows, and the way back to the core's rings. Window 0 holds the
// queue of the first mover, window 1 the other's. Entry k of a program,
// counted from its first waiting entry at the start, lives in ring slot
// (first + k) mod the ring's slots, where first is the slot of its oldest
// entry at the start, and in the buffer at k - shifted.
template <class Ring>
class Windows {
 public:
  // Ends is the loop's heads and tails, which stay in registers only if the
  // LoopState itself is never handed out.
  struct Ends {
    std::uint32_t* head[2];
    std::uint32_t* tail[2];
  };

  // `room` holds 2 * entries entries.
  Windows(Ring* first, Ring* second, std::uint32_t* room, std::size_t entries)
      : rings_{first, second}, buffers_{room, room + entries} {}

  [[gnu::noinline]] Ends start() {
    Ends s{};
    for (std::size_t p = 0; p < 2; ++p) {
      const Ring& ring = *rings_[p];
      firstSlot_[p] = ring.first;
      const std::uint32_t count = ring.size();
      std::uint32_t* out = buffers_[p];
      for (std::uint32_t k = 0, slot = firstSlot_[p]; k < count; ++k) {
        *out++ = ring.slots[slot];
        slot = ring.advance(slot);
      }
      // The slot after the last entry holds a valid address: a step reads
      // the other program's next entry before it runs (LOOP_HANDLER), and
      // in a single step (stepInLoop) that program may have none.
      *out = 0;
      s.head[p] = buffers_[p];
      s.tail[p] = out;
    }
    return s;
  }

  // Moves the waiting entries to the start of the buffers.
  [[gnu::noinline]] void compact(Ends& s) {
    for (std::size_t p = 0; p < 2; ++p) {
      const std::size_t waiting = static_cast<std::size_t>(s.tail[p] - s.head[p]);
      shifted_[p] += static_cast<std::uint64_t>(s.head[p] - buffers_[p]);
      std::memmove(buffers_[p], s.head[p], waiting * sizeof(std::uint32_t));
      s.head[p] = buffers_[p];
      s.tail[p] = buffers_[p] + waiting;
    }
  }

  // Leaves the rings as the same steps on them would have. Returns the
  // entries taken: one by each step, and those that a RET dropped.
  [[gnu::noinline]] std::int32_t writeBack(const Ends& s) {
    std::uint64_t steps = 0;
    for (std::size_t p = 0; p < 2; ++p) {
      Ring& ring = *rings_[p];
      const std::uint64_t slots = ring.slotCount;
      const std::uint64_t taken = shifted_[p] + static_cast<std::uint64_t>(s.head[p] - buffers_[p]);
      const std::uint64_t pushed = shifted_[p] + static_cast<std::uint64_t>(s.tail[p] - buffers_[p]);
      // One division for the first slot; the others follow it round.
      const auto first = static_cast<std::uint32_t>((firstSlot_[p] + taken) % slots);
      std::uint32_t slot = first;
      for (std::uint64_t k = taken; k < pushed; ++k) {
        ring.slots[slot] = s.head[p][k - taken];
        slot = ring.advance(slot);
      }
      ring.setEntries(first, static_cast<std::uint32_t>(pushed - taken));
      steps += taken;
    }
    return static_cast<std::int32_t>(steps);
  }

 private:
  std::array<Ring*, 2> rings_;
  std::array<std::uint32_t*, 2> buffers_;
  std::array<std::uint64_t, 2> firstSlot_{};
  std::array<std::uint64_t, 2> shifted_{};
};

// The loop has two forms, and a battle moves between them at the end of a
// chunk. Resolving the other program's next step ahead (the look-ahead
// form) pays where the order of the steps cannot be predicted, as when a
// program has many processes; where each program has a few, the steps
// follow a pattern, the jumps are predicted, and the plain form's fewer
// instructions are faster. A core that tracks its writes (a large one) runs
// the look-ahead form only, which spares compiling a fourth form.
constexpr std::ptrdiff_t kCrowded = 8;
template <class Ends>
bool crowded(const Ends& ends) {
  return ends.tail[0] - ends.head[0] > kCrowded || ends.tail[1] - ends.head[1] > kCrowded;
}

// A battle of two programs that both have a process, from the core's side:
// its words, the codes its tables are filled for, its rings, windows and
// P-spaces, and the form of the loop it asks for.
template <class Ring>
struct LoopBattle {
  Instruction* words;
  std::uint32_t size;
  std::uint8_t* writtenChunks = nullptr;
  std::int32_t* returnValue = nullptr;
  bool* returned = nullptr;
  DispatchCodes* codes;
  std::uint32_t mostWaiting;
  std::array<Ring*, 2> rings;  // by program
  std::array<PSpaceView, 2> pSpace{};  // by program
  std::uint32_t* windowRoom;  // two windows
  std::size_t windowEntries;  // of each window
  LoopForm loopForm;
};

// What the forms of the loop share through a battle: the battle, and where
// its turns stand.
template <class Ring>
struct LoopRun {
  const LoopBattle<Ring>* battle;
  std::size_t first;  // the program that is the loop's program 0
  Windows<Ring>* windows;
  typename Windows<Ring>::Ends ends;
  std::uint32_t pairs;  // turns of each program left to take in the loop
  std::int32_t dropped = 0;
  bool oneStep;
  bool formFixed;  // no switch between the forms
};

// Why a form of the loop returned: a program has no process left, the turns
// are all taken, or the other form is to go on.
enum class Stop { Ended, Done, Switch };

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to lastStep(firstMover).
// With oneStep it executes one step of program `firstMover` alone: that
// program becomes the loop's program 1, and the chunk ends after its step.
// Returns the budget left.
//
// Forms::run<kTracksWrites, kLookAhead>(run) runs a form of the loop:
// runForm below, or a form compiled in a source file of its own; with
// kCounted, Forms::runCounted(run) runs the counted form throughout, and
// lastStep counts its step too.
template <class Forms, bool kTracksWrites, bool kCounted = false, class Ring, class LastStep>
std::int32_t runLoop(const LoopBattle<Ring>& battle, int firstMover, std::int32_t budget, bool oneStep,
                     LastStep&& lastStep) {
  const std::uint32_t pairs = oneStep ? 1 : static_cast<std::uint32_t>(budget) / 2;
  if (pairs == 0) {
    lastStep(firstMover);
    return budget - 1;
  }
  const int loopFirst = oneStep ? 1 - firstMover : firstMover;
  const auto first = static_cast<std::size_t>(loopFirst);
  const auto second = static_cast<std::size_t>(1 - loopFirst);
  Windows<Ring> windows(battle.rings[first], battle.rings[second], battle.windowRoom, battle.windowEntries);
  LoopRun<Ring> run{&battle, first, &windows, windows.start(), pairs, 0, oneStep, battle.loopForm != LoopForm::Chosen};
  bool lookAhead =
      battle.loopForm == LoopForm::Chosen ? crowded(run.ends) : battle.loopForm == LoopForm::LookAhead;
  for (;;) {
    Stop stop;
    if constexpr (kCounted) {
      stop = Forms::runCounted(run);
    } else if constexpr (kTracksWrites) {
      stop = Forms::template run<true, true>(run);
    } else {
      stop = lookAhead ? Forms::template run<false, true>(run) : Forms::template run<false, false>(run);
    }
    run.oneStep = false;
    switch (stop) {
      case Stop::Switch:
        lookAhead = !lookAhead;
        break;
      case Stop::Ended:
        return budget - (windows.writeBack(run.ends) - run.dropped);
      case Stop::Done:
        // Every turn of the budget but an odd last one is taken.
        windows.writeBack(run.ends);
        if (!oneStep && budget % 2 != 0) {
          lastStep(firstMover);
        }
        return 0;
    }
  }
}

}  // namespace battle_loop


#pragma GCC diagnostic pop
