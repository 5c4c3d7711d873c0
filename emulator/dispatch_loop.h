// The battle loop of two programs, written for speed: Core::runBattle hands
// it every battle of two programs that both have a process, in a core whose
// fields are all residues of its size. It is the fast form of the turn rules
// of turns.h, and each of its steps runs the one statement of a
// step in execution.h, as Core::step does; tests and the engine's fuzz
// target hold the loop to the plain turns.
//
// The work of one step is cut to what the word at pc asks for. Each
// combination of program, opcode, A-mode class and B-mode class has its own
// handler, in which execution.h's step runs with the opcode and the modes as
// constants: no decoding and no test of a mode is left at run time. A table
// of handler addresses, indexed by the top bits of the word, which hold the
// opcode, the modifier and both modes, selects the handler; each handler
// jumps to the other program's next handler itself, so that every handler
// has its own indirect jump, well predicted where the programs' steps follow
// a pattern. Where they do not (the thousands of processes of a paper run
// the words of its copies in no order that a predictor can learn), the cost
// of a step is the wait for the jump's target: so in the look-ahead form of
// the loop each handler resolves the other program's next step (entry,
// word, handler) before it runs its own, and checks afterwards that its own
// step did not write that word (LOOP_HANDLER). Where the steps are
// predicted, that costs more than it saves, and the plain form, which
// resolves the next step after the step, runs instead: the loop chooses its
// form at the end of every chunk by how many processes wait (runForm). The
// state of the battle (both queues, the core) stays in locals that the
// compiler keeps in registers; each form's table lies before the core's
// words, and is reached from their address. Each Core owns its tables, so
// cores on different threads share nothing.
//
// Jumping to a label's address is a GNU extension, which GCC and Clang both
// have.
//
// The loop is a template on whether the core tracks its writes; each of the
// two source files that include this one makes one of its two forms.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core.h"
#include "execution.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

#define LOOP_INLINE STEP_INLINE

namespace {

using execution::kCodes;
using execution::kCodeShift;
using execution::kModeClasses;
using execution::kNamedOpcodes;
constexpr unsigned kHandlersPerProgram = kNamedOpcodes * kModeClasses * kModeClasses;

constexpr unsigned handlerIndex(unsigned opcode, unsigned aMode, unsigned bMode) {
  return (opcode * kModeClasses + aMode) * kModeClasses + bMode;
}

// The handler of a dispatch code, within one program's handlers.
constexpr unsigned handlerOfCode(unsigned code) {
  const unsigned bMode = code & layout::kThreeBitMask;
  const unsigned aMode = (code >> 3) & layout::kThreeBitMask;
  const unsigned opcode = code >> 9;
  return handlerIndex(execution::opcodeClass(opcode), execution::modeClass(aMode), execution::modeClass(bMode));
}
static_assert(kCodes == 1u << 14 &&
              handlerOfCode(kCodes - 1) == handlerIndex(0, execution::kUnnamedMode, execution::kUnnamedMode));

// Fills a core's table (Core::dispatchTable_, program 0's entries, then
// program 1's) for the codes of the words that the core has been given
// before a battle in it starts (Core::codesSeen_), which are all the codes it
// can meet: a table filled whole would cost every run of a tool the first
// writes to all of its 64 pages, more than a round of a battle. The handlers
// are at their distances from `first`. Kept out of the loop's function,
// where its registers would weigh on the allocation of the loop's.
[[gnu::noinline]] inline void fillTable(void** table, char* first, const std::int32_t* handlers,
                                        const std::uint64_t* codesSeen, std::size_t codeWords) {
  for (std::size_t word = 0; word < codeWords; ++word) {
    for (std::uint64_t bits = codesSeen[word]; bits != 0; bits &= bits - 1) {
      const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      for (unsigned program = 0; program < 2; ++program) {
        table[program * kCodes + code] = first + handlers[program * kHandlersPerProgram + handlerOfCode(code)];
      }
    }
  }
}

// The loop holds each program's waiting processes in a window of its own
// buffer instead of the Core's ring: entries [head, tail), taken from the
// front and pushed at the back with no wrapping. The loop runs in chunks in
// which each program executes at most kChunk steps; between chunks it moves
// the entries back to the start of the buffers. Each step pushes at most two
// entries, so a buffer never overflows.
// The two buffers lie 64 KiB apart, so that the same entry of each shares
// its address bits below 4096; starting the second half a page further on
// measured no different on imps, dwarfs or papers.
constexpr std::uint32_t kChunk = 4096;
constexpr std::uint32_t kMostWaiting = QueueRing::kCapacity - 1;

// The distance of a form's table of handlers from the core's words: the
// look-ahead form's lies right before them, the other's before that.
constexpr std::size_t tableOffset(bool lookAhead) { return (lookAhead ? 1 : 2) * Core::kDispatchTableBytes; }
static_assert(Core::kLoopForms == 2);

// Everything a step works on, as locals of the loop: the State of
// execution.h, and the two queue windows. In a core that tracks its writes,
// every write also marks its chunk.
template <bool kTracksWrites, bool kLookAhead>
struct LoopState {
  Instruction* words;  // as the Core stores them (see core.cpp)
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
  std::int32_t* returnValue;
  bool* returned;
  // Entries that a RET dropped without executing them.
  std::int32_t dropped;
  // The step being executed: its pc and the word there, as fetched.
  std::uint32_t pc;
  std::uint64_t w;
  // The dispatch codes of the words the core has been given
  // (Core::codesSeen_), for which the tables are filled: no step writes a
  // word of another code (docs/engine.md), which write() asserts.
  const std::uint64_t* codesSeen;

  // The handler of program `program` for the word w, from the core's table
  // of this form's handlers (Core::dispatchTable_), which lies before its
  // words: an offset from the words' address, so that the table takes no
  // register of its own.
  LOOP_INLINE void* handler(int program, std::uint64_t w) const {
    const auto* table = reinterpret_cast<void* const*>(reinterpret_cast<const char*>(words) - tableOffset(kLookAhead));
    return table[static_cast<std::size_t>(program) * kCodes + (w >> kCodeShift)];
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
      writtenChunks[address >> Core::kChunkShift] = 1;
    }
    std::memcpy(static_cast<void*>(&words[address]), &word, sizeof word);
  }
  // The loop runs only on cores whose fields are all residues, and
  // execution keeps them so: every sum that a step reduces is then a sum of
  // two residues.
  LOOP_INLINE std::uint32_t reduce(std::uint32_t x) const { return ::reduce<ValueRange::Residues>(x, size); }
  LOOP_INLINE void returns(std::int32_t value) {
    *returnValue = value;
    *returned = true;
  }
};

// The window of program P as the Queue of execution.h: taking the next
// entry, which must exist; pushing where a slot is known to be free (the
// step took one); pushing where the queue may be full, which drops the
// address.
template <int P, class State>
LOOP_INLINE std::uint32_t take(State& s) {
  return *s.head[P]++;
}
template <int P, class State>
struct WindowQueue {
  State& s;
  LOOP_INLINE void push(std::uint32_t address) const { *s.tail[P]++ = address; }
  LOOP_INLINE void pushUnlessFull(std::uint32_t address) const {
    if (static_cast<std::size_t>(s.tail[P] - s.head[P]) < kMostWaiting) {
      *s.tail[P]++ = address;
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

// The two windows, and the way back to the Core's rings. Window 0 holds the
// queue of the first mover, window 1 the other's. Entry k of a program,
// counted from its first waiting entry at the start, lives in ring slot
// (head + 1 + k) mod capacity, where head is the ring's head at the start,
// and in the buffer at k - shifted.
class Windows {
 public:
  // Ends is the loop's heads and tails, which stay in registers only if the
  // LoopState itself is never handed out.
  struct Ends {
    std::uint32_t* head[2];
    std::uint32_t* tail[2];
  };

  static constexpr std::size_t kEntries = Core::kLoopWindowEntries;
  static_assert(kMostWaiting + 2 * std::size_t{kChunk} <= kEntries);

  // `room` holds 2 * kEntries entries.
  Windows(std::array<ProcessQueue, 2>& queues, int firstMover, std::uint32_t* room)
      : queues_{&queues[static_cast<std::size_t>(firstMover)], &queues[static_cast<std::size_t>(1 - firstMover)]},
        buffers_{room, room + kEntries} {}

  [[gnu::noinline]] Ends start() {
    Ends s{};
    for (std::size_t p = 0; p < 2; ++p) {
      const ProcessQueue& queue = *queues_[p];
      ringHead_[p] = queue.head();
      std::uint32_t* out = buffers_[p];
      for (std::uint32_t slot = queue.head(); slot != queue.tail();) {
        slot = slot + 1 == QueueRing::kCapacity ? 0 : slot + 1;
        *out++ = queue.slot(slot);
      }
      // The slot after the last entry holds a valid address: a step reads
      // the other program's next entry before it runs (LOOP_HANDLER), and
      // in a single step (Core::stepInLoop) that program may have none.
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
    constexpr std::uint64_t kCapacity = QueueRing::kCapacity;
    std::uint64_t steps = 0;
    for (std::size_t p = 0; p < 2; ++p) {
      QueueRing& ring = queues_[p]->ring();
      const std::uint64_t taken = shifted_[p] + static_cast<std::uint64_t>(s.head[p] - buffers_[p]);
      const std::uint64_t pushed = shifted_[p] + static_cast<std::uint64_t>(s.tail[p] - buffers_[p]);
      for (std::uint64_t k = taken; k < pushed; ++k) {
        ring.slots[(ringHead_[p] + 1 + k) % kCapacity] = s.head[p][k - taken];
      }
      ring.head = static_cast<std::uint32_t>((ringHead_[p] + taken) % kCapacity);
      ring.tail = static_cast<std::uint32_t>((ringHead_[p] + pushed) % kCapacity);
      steps += taken;
    }
    return static_cast<std::int32_t>(steps);
  }

 private:
  std::array<ProcessQueue*, 2> queues_;
  std::array<std::uint32_t*, 2> buffers_;
  std::array<std::uint64_t, 2> ringHead_{};
  std::array<std::uint64_t, 2> shifted_{};
};

// One step of program P whose word at pc has opcode Op and modes AM and BM.
// Returns whether P still has a process.
template <int P, unsigned Op, unsigned AM, unsigned BM, class State>
LOOP_INLINE bool handle(State& s) {
  return execution::execute(s, WindowQueue<P, State>{s}, execution::FixedKind<Op, AM, BM>{}, s.pc, s.w);
}

}  // namespace

// The handlers, one for each program, opcode, A-mode class and B-mode class,
// in the order of handlerIndex within each program.
#define LOOP_EACH_B_MODE(X, P, OP, AM) X(P, OP, AM, 0) X(P, OP, AM, 1) X(P, OP, AM, 2) \
  X(P, OP, AM, 3) X(P, OP, AM, 4) X(P, OP, AM, 5)
#define LOOP_EACH_A_MODE(X, P, OP) LOOP_EACH_B_MODE(X, P, OP, 0) LOOP_EACH_B_MODE(X, P, OP, 1) \
  LOOP_EACH_B_MODE(X, P, OP, 2) LOOP_EACH_B_MODE(X, P, OP, 3) LOOP_EACH_B_MODE(X, P, OP, 4)   \
  LOOP_EACH_B_MODE(X, P, OP, 5)
#define LOOP_EACH_OPCODE(X, P) LOOP_EACH_A_MODE(X, P, 0) LOOP_EACH_A_MODE(X, P, 1) LOOP_EACH_A_MODE(X, P, 2) \
  LOOP_EACH_A_MODE(X, P, 3) LOOP_EACH_A_MODE(X, P, 4) LOOP_EACH_A_MODE(X, P, 5) LOOP_EACH_A_MODE(X, P, 6)     \
  LOOP_EACH_A_MODE(X, P, 7) LOOP_EACH_A_MODE(X, P, 8) LOOP_EACH_A_MODE(X, P, 9) LOOP_EACH_A_MODE(X, P, 10)    \
  LOOP_EACH_A_MODE(X, P, 11) LOOP_EACH_A_MODE(X, P, 12) LOOP_EACH_A_MODE(X, P, 13) LOOP_EACH_A_MODE(X, P, 14)
#define LOOP_EACH_HANDLER(X) LOOP_EACH_OPCODE(X, 0) LOOP_EACH_OPCODE(X, 1)

#define LOOP_LABEL(P, OP, AM, BM) handler_##P##_##OP##_##AM##_##BM
// A handler's place, as its distance from the first handler: a constant, so
// that the table of them needs no relocation when a tool starts.
#define LOOP_OFFSET(P, OP, AM, BM) \
  static_cast<std::int32_t>((char*)&&LOOP_LABEL(P, OP, AM, BM) - (char*)&&LOOP_LABEL(0, 0, 0, 0)),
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
// The plain form resolves the next step after P's step, with fewer
// instructions.
#define LOOP_HANDLER(P, OP, AM, BM)                               \
  LOOP_LABEL(P, OP, AM, BM) : {                                   \
    std::uint32_t nextPc = 0;                                     \
    std::uint64_t nextW = 0;                                      \
    void* next = nullptr;                                         \
    if constexpr (kLookAhead) {                                   \
      nextPc = *s.head[1 - P];                                    \
      nextW = s.read(nextPc);                                     \
      next = s.handler(1 - P, nextW);                             \
    }                                                             \
    if (!handle<P, OP, AM, BM>(s)) {                              \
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
      s.w = nextW;                                                \
      if (s.read(nextPc) != nextW) [[unlikely]] {                 \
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

static_assert(kNamedOpcodes == 15 && kModeClasses == 6, "the handler lists above enumerate these");

namespace {

// The loop has two forms, and a battle moves between them at the end of a
// chunk. Resolving the other program's next step ahead (the look-ahead
// form) pays where the order of the steps cannot be predicted, as when a
// program has many processes; where each program has a few, the steps
// follow a pattern, the jumps are predicted, and the plain form's fewer
// instructions are faster. A core that tracks its writes (a large one) runs
// the look-ahead form only, which spares compiling a fourth form.
constexpr std::ptrdiff_t kCrowded = 8;
inline bool crowded(const Windows::Ends& ends) {
  return ends.tail[0] - ends.head[0] > kCrowded || ends.tail[1] - ends.head[1] > kCrowded;
}

// What the forms of the loop share through a battle.
struct LoopRun {
  Instruction* words;
  std::uint32_t size;
  std::uint8_t* writtenChunks;
  std::int32_t* returnValue;
  bool* returned;
  const std::uint64_t* codesSeen;
  std::size_t codeWords;
  bool* codesAdded;  // one flag per form: its table lacks a code seen
  Windows* windows;
  Windows::Ends ends;
  std::uint32_t pairs;  // turns of each program left to take in the loop
  std::int32_t dropped = 0;
  bool oneStep;
  bool formFixed;  // no switch between the forms
};

// Why a form of the loop returned: a program has no process left, the turns
// are all taken, or the other form is to go on.
enum class Stop { Ended, Done, Switch };

// The turns of one form, from the state in `shared`, until it stops. The
// form works on a copy of that state, which it hands back when it stops: a
// reference held through the turns would take a register from the steps.
template <bool kTracksWrites, bool kLookAhead>
[[gnu::noinline]] Stop runForm(LoopRun& shared) {
  LoopRun run = shared;
  static const std::int32_t handlers[2 * kHandlersPerProgram] = {LOOP_EACH_HANDLER(LOOP_OFFSET)};
  constexpr std::size_t form = kLookAhead ? 0 : 1;
  if (run.codesAdded[form]) {
    fillTable(reinterpret_cast<void**>(reinterpret_cast<char*>(run.words) - tableOffset(kLookAhead)),
              (char*)&&LOOP_LABEL(0, 0, 0, 0), handlers, run.codesSeen, run.codeWords);
    run.codesAdded[form] = false;
  }

  LoopState<kTracksWrites, kLookAhead> s{};
  s.words = run.words;
  s.size = run.size;
  s.writtenChunks = run.writtenChunks;
  s.returnValue = run.returnValue;
  s.returned = run.returned;
  s.codesSeen = run.codesSeen;
  Windows::Ends& ends = run.ends;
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
  if (!kTracksWrites && !run.formFixed && crowded(ends) != kLookAhead) {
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

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to Core::step. With
// oneStep it executes one step of program `firstMover` alone: that program
// becomes the loop's program 1, and the chunk ends after its step.
template <bool kTracksWrites>
std::int32_t Core::runDispatched(int firstMover, std::int32_t budget, bool oneStep) {
  static_assert(kCodes == kDispatchCodes);
  static_assert(Core::kDispatchTableBytes == 2 * kCodes * sizeof(void*));
  const std::uint32_t pairs = oneStep ? 1 : static_cast<std::uint32_t>(budget) / 2;
  if (pairs == 0) {
    step(firstMover);
    return budget - 1;
  }
  Windows windows(queues_, oneStep ? 1 - firstMover : firstMover, loopWindows_.get());
  LoopRun run{memory_,
              coreSize_,
              writtenChunks_.get(),
              &returnValue_,
              &returned_,
              codesSeen_.data(),
              codesSeen_.size(),
              codesAdded_.data(),
              &windows,
              windows.start(),
              pairs,
              0,
              oneStep,
              loopForm_ != LoopForm::Chosen};
  bool lookAhead = loopForm_ == LoopForm::Chosen ? crowded(run.ends) : loopForm_ == LoopForm::LookAhead;
  for (;;) {
    Stop stop;
    if constexpr (kTracksWrites) {
      stop = runForm<true, true>(run);
    } else {
      stop = lookAhead ? runForm<false, true>(run) : runForm<false, false>(run);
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
          step(firstMover);
        }
        return 0;
    }
  }
}

#pragma GCC diagnostic pop
