// The battle loop of two programs, written for speed: Core::runBattle hands
// it every battle of two programs that both have a process, in a core whose
// fields are all residues of its size.
//
// It does what the turns of Core::step do (step.cpp is the plain statement
// of the rules; tests and the engine's fuzz target hold the two together),
// but the work of one step is cut to what the word at pc asks for. Each
// combination of program, opcode, A-mode and B-mode has its own handler,
// generated from one template, in which the modes and the opcode are
// constants: no decoding and no test of a mode is left at run time. A table
// of handler addresses, indexed by the top bits of the word, which hold the
// opcode, the modifier and both modes, selects the handler; each handler
// ends by fetching the other program's next word and jumping through the
// table itself, so that every handler has its own, well predicted, indirect
// jump. The state of the battle (both queues, the core) stays in locals that
// the compiler keeps in registers.
//
// Jumping to a label's address is a GNU extension, which GCC and Clang both
// have.
//
// The loop is a template on whether the core tracks its writes; each of the
// two source files that include this one makes one of its two forms.
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

// In an optimised build every part of a step is inlined into its handler.
// Without optimisation the parts stay calls, which keeps the loop's frame
// small there.
#ifdef __OPTIMIZE__
#define LOOP_INLINE [[gnu::always_inline]] inline
#else
#define LOOP_INLINE inline
#endif

namespace {

// The classes of addressing mode that a handler is specialised for: the five
// named modes, and one for the mode numbers 5 to 7 without a name.
enum ModeClass : unsigned {
  kDirect = static_cast<unsigned>(AddressMode::Direct),
  kImmediate = static_cast<unsigned>(AddressMode::Immediate),
  kIndirect = static_cast<unsigned>(AddressMode::Indirect),
  kPreDecrement = static_cast<unsigned>(AddressMode::PreDecrement),
  kPostIncrement = static_cast<unsigned>(AddressMode::PostIncrement),
  kUnnamedMode,
};
constexpr unsigned kModeClasses = kUnnamedMode + 1;
// Opcodes 0 ... RET have a handler each; a word with a higher opcode runs
// the handler of DAT, whose process also ends after its operands.
constexpr unsigned kNamedOpcodes = static_cast<unsigned>(Opcode::RET) + 1;
constexpr unsigned kHandlersPerProgram = kNamedOpcodes * kModeClasses * kModeClasses;

// A word as one 64-bit number W (see instruction.h). Its top bits, from
// the B-mode up, are the dispatch code: B-mode, A-mode, modifier, opcode.
constexpr unsigned kCodeShift = 32 + layout::kBModeShift;
constexpr unsigned kCodes = 1u << (64 - kCodeShift);
constexpr std::uint64_t kField = layout::kFieldMask;

constexpr unsigned handlerIndex(unsigned opcode, unsigned aMode, unsigned bMode) {
  return (opcode * kModeClasses + aMode) * kModeClasses + bMode;
}

// The handler of a dispatch code, within one program's handlers.
constexpr unsigned handlerOfCode(unsigned code) {
  const unsigned bMode = code & layout::kThreeBitMask;
  const unsigned aMode = (code >> 3) & layout::kThreeBitMask;
  const unsigned opcode = code >> 9;
  const auto modeClass = [](unsigned mode) { return mode < kUnnamedMode ? mode : unsigned{kUnnamedMode}; };
  return handlerIndex(opcode < kNamedOpcodes ? opcode : static_cast<unsigned>(Opcode::DAT), modeClass(aMode),
                      modeClass(bMode));
}
static_assert(kCodes == 1u << 14 && handlerOfCode(kCodes - 1) == handlerIndex(0, kUnnamedMode, kUnnamedMode));

// For each program and dispatch code, the address of its handler. Entries
// are filled for the codes of the words that a core has been given before a
// battle in it starts (Core::codesSeen_), which are all the codes it can meet:
// a table filled whole would cost every run of a tool the first writes to
// all of its 64 pages, more than a round of a battle. Threads may fill an
// entry at the same time, with the same address.
using DispatchTable = std::atomic<void*>[2][kCodes];

// Fills the entries of the codes seen, with the handlers at their distances
// from `first`. Kept out of the loop's function, where its registers would
// weigh on the allocation of the loop's.
template <std::size_t kWords>
[[gnu::noinline]] void fillTable(DispatchTable& table, char* first, const std::int32_t* handlers,
                                 const std::array<std::uint64_t, kWords>& codesSeen) {
  for (std::size_t word = 0; word < kWords; ++word) {
    for (std::uint64_t bits = codesSeen[word]; bits != 0; bits &= bits - 1) {
      const auto code = static_cast<unsigned>(word * 64 + static_cast<unsigned>(__builtin_ctzll(bits)));
      for (unsigned program = 0; program < 2; ++program) {
        char* const handler = first + handlers[program * kHandlersPerProgram + handlerOfCode(code)];
        table[program][code].store(handler, std::memory_order_relaxed);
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
constexpr std::uint32_t kChunk = 4096;
constexpr std::uint32_t kMostWaiting = QueueRing::kCapacity - 1;

// Everything a step works on, as locals of the loop; in a core that tracks
// its writes, every write also marks its chunk.
template <bool kTracksWrites>
struct LoopState {
  static constexpr bool kTracks = kTracksWrites;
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
};

template <class State>
LOOP_INLINE std::uint64_t wordAt(const State& s, std::uint32_t address) {
  std::uint64_t w;
  std::memcpy(&w, &s.words[address], sizeof w);
  return w;
}
template <class State>
LOOP_INLINE void putWord(const State& s, std::uint32_t address, std::uint64_t w) {
  if constexpr (State::kTracks) {
    s.writtenChunks[address >> Core::kChunkShift] = 1;
  }
  std::memcpy(static_cast<void*>(&s.words[address]), &w, sizeof w);
}
LOOP_INLINE std::uint32_t bFieldOf(std::uint64_t w) { return static_cast<std::uint32_t>(w & kField); }
LOOP_INLINE std::uint32_t aFieldOf(std::uint64_t w) { return static_cast<std::uint32_t>((w >> layout::kALowShift) & kField); }
// Fields are written as whole words: a later whole-word read of the same
// word then takes its value straight from the write, which a write of
// half of it would not allow.
template <class State>
LOOP_INLINE void setBField(const State& s, std::uint32_t address, std::uint32_t value) {
  putWord(s, address, (wordAt(s, address) & ~kField) | value);
}
template <class State>
LOOP_INLINE void setAField(const State& s, std::uint32_t address, std::uint32_t value) {
  constexpr std::uint64_t kAField = kField << layout::kALowShift;
  putWord(s, address, (wordAt(s, address) & ~kAField) | (std::uint64_t{value} << layout::kALowShift));
}

// x mod size, for x below twice the size. The loop runs only on cores whose
// fields are all below the size (Core::fieldsInRange_), and execution keeps
// them so: every sum that a step reduces is then a sum of two residues. One
// subtraction, whose borrow is the comparison, and a conditional move: no
// branch, which would be mispredicted where a sum wraps one time and not the
// next.
LOOP_INLINE std::uint32_t reduce(std::uint32_t x, std::uint32_t size) {
  assert(x < 2 * std::uint64_t{size});
  std::uint32_t wrapped;
  return __builtin_sub_overflow(x, size, &wrapped) ? x : wrapped;
}
// pc + 1 mod size, for pc below size.
LOOP_INLINE std::uint32_t following(std::uint32_t pc, std::uint32_t size) {
  return pc + 1 == size ? 0 : pc + 1;
}
// pc + 2 mod size, for pc below size: a core of one word wraps it twice.
LOOP_INLINE std::uint32_t skipping(std::uint32_t pc, std::uint32_t size) {
  return following(following(pc, size), size);
}

// The queue of program P: taking the next entry, which must exist; pushing
// where a slot is known to be free (the step took one); pushing where the
// queue may be full, which drops the address.
template <int P, class State>
LOOP_INLINE std::uint32_t take(State& s) {
  return *s.head[P]++;
}
template <int P, class State>
LOOP_INLINE void push(State& s, std::uint32_t address) {
  *s.tail[P]++ = address;
}
template <int P, class State>
LOOP_INLINE void pushUnlessFull(State& s, std::uint32_t address) {
  if (static_cast<std::size_t>(s.tail[P] - s.head[P]) < kMostWaiting) {
    *s.tail[P]++ = address;
  }
}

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

// The target of an indirect operand (modes @, < and >) whose pointer word
// is at `at`: the pointer is that word's B-field, which a pre-decrement
// lowers first. A post-increment raises it afterwards with raisePointer,
// once the caller has read what it must read before.
template <unsigned Mode, class State>
LOOP_INLINE std::uint32_t indirectTarget(State& s, std::uint32_t at) {
  std::uint32_t pointer = bFieldOf(wordAt(s, at));
  if constexpr (Mode == kPreDecrement) {
    pointer = reduce(pointer + s.size - 1, s.size);
    setBField(s, at, pointer);
  }
  return reduce(at + pointer, s.size);
}
template <class State>
LOOP_INLINE void raisePointer(State& s, std::uint32_t at) {
  setBField(s, at, reduce(bFieldOf(wordAt(s, at)) + 1, s.size));
}
constexpr bool isIndirect(unsigned mode) {
  return mode == kIndirect || mode == kPreDecrement || mode == kPostIncrement;
}

// The A operand after evaluation: its target, the snapshot of the target
// word (for MOV of a whole word and the direct A value), the A value, and
// where a jump goes.
struct AOperand {
  std::uint32_t target;
  std::uint64_t snapshot;
  std::uint32_t value;
  std::uint32_t jump;
};

template <unsigned AM, class State>
LOOP_INLINE AOperand evaluateA(State& s) {
  const std::uint32_t size = s.size;
  const std::uint32_t pc = s.pc;
  const std::uint32_t field = aFieldOf(s.w);
  AOperand a{};
  if constexpr (AM == kDirect) {
    a.target = reduce(pc + field, size);
    a.snapshot = wordAt(s, a.target);
    a.value = bFieldOf(a.snapshot);
    a.jump = a.target;
  } else if constexpr (AM == kImmediate) {
    a.target = pc;
    a.value = field;
    a.jump = pc;
  } else if constexpr (isIndirect(AM)) {
    const std::uint32_t at = reduce(pc + field, size);
    a.target = indirectTarget<AM>(s, at);
    a.snapshot = wordAt(s, a.target);
    if constexpr (AM == kPostIncrement) {
      raisePointer(s, at);
      // After the increment: the pointer word may be the target itself.
      a.value = bFieldOf(wordAt(s, a.target));
    } else {
      a.value = bFieldOf(a.snapshot);
    }
    a.jump = a.target;
  } else {  // an unnamed mode: the operand is the current word
    a.target = pc;
    a.snapshot = s.w;
    a.value = field;
    a.jump = reduce(pc + field, size);
  }
  return a;
}

// The B operand: its target, and for the modes other than direct its value,
// taken now. The direct B value is read where execution needs it.
struct BOperand {
  std::uint32_t target;
  std::uint32_t value;
};

template <unsigned BM, class State>
LOOP_INLINE BOperand evaluateB(State& s) {
  const std::uint32_t size = s.size;
  const std::uint32_t pc = s.pc;
  const std::uint32_t field = bFieldOf(s.w);
  BOperand b{};
  if constexpr (BM == kDirect) {
    b.target = reduce(pc + field, size);
  } else if constexpr (isIndirect(BM)) {
    const std::uint32_t at = reduce(pc + field, size);
    b.target = indirectTarget<BM>(s, at);
    if constexpr (BM == kPostIncrement) {
      raisePointer(s, at);
    }
    b.value = bFieldOf(wordAt(s, b.target));
  } else {  // immediate, and the unnamed modes: the operand is the current word
    b.target = pc;
    b.value = field;
  }
  return b;
}

template <unsigned BM, class State>
LOOP_INLINE std::uint32_t bValueOf(const State& s, const BOperand& b) {
  if constexpr (BM == kDirect) {
    return bFieldOf(wordAt(s, b.target));
  } else {
    return b.value;
  }
}

// ADD ... MOD of a B side and an A side, as Core::step computes them; the
// quotient and remainder are reduced for the B-field only.
template <Opcode Op, bool kBField>
LOOP_INLINE std::uint32_t arithmeticResult(std::uint32_t b, std::uint32_t a, std::uint32_t size) {
  if constexpr (Op == Opcode::ADD) {
    return reduce(b + a, size);
  } else if constexpr (Op == Opcode::SUB) {
    return reduce(b + (size - a), size);
  } else if constexpr (Op == Opcode::MUL) {
    return (b * a) % size;
  } else if constexpr (Op == Opcode::DIV) {
    return kBField ? (b / a) % size : b / a;
  } else {
    return kBField ? (b % a) % size : b % a;
  }
}

// One step of program P whose word at pc has opcode Op and modes AM and BM.
// Returns whether P still has a process.
template <int P, unsigned Op, unsigned AM, unsigned BM, class State>
LOOP_INLINE bool handle(State& s) {
  constexpr auto opcode = static_cast<Opcode>(Op);
  constexpr bool oneField = AM == kImmediate || BM == kImmediate;
  const std::uint32_t size = s.size;
  const std::uint32_t pc = s.pc;
  const AOperand a = evaluateA<AM>(s);
  const BOperand b = evaluateB<BM>(s);
  const std::uint32_t next = following(pc, size);
  // Whether the process may have ended without a successor.
  bool mayEnd = false;
  if constexpr (opcode == Opcode::MOV) {
    if constexpr (oneField) {
      setBField(s, b.target, a.value);
    } else {
      putWord(s, b.target, a.snapshot);
    }
    push<P>(s, next);
  } else if constexpr (opcode == Opcode::ADD || opcode == Opcode::SUB || opcode == Opcode::MUL ||
                       opcode == Opcode::DIV || opcode == Opcode::MOD) {
    constexpr bool divides = opcode == Opcode::DIV || opcode == Opcode::MOD;
    mayEnd = divides;
    bool goesOn = true;
    if (divides && aFieldOf(wordAt(s, a.target)) == 0) {
      goesOn = false;
    } else {
      if constexpr (!oneField) {
        const std::uint32_t aSide = aFieldOf(wordAt(s, a.target));
        setAField(s, b.target, arithmeticResult<opcode, false>(aFieldOf(wordAt(s, b.target)), aSide, size));
      }
      const std::uint32_t bValue = bValueOf<BM>(s, b);
      if (divides && a.value == 0) {
        goesOn = false;
      } else {
        setBField(s, b.target, arithmeticResult<opcode, true>(bValue, a.value, size));
      }
    }
    if (goesOn) {
      push<P>(s, next);
    }
  } else if constexpr (opcode == Opcode::JMP) {
    push<P>(s, a.jump);
  } else if constexpr (opcode == Opcode::JMZ) {
    push<P>(s, bValueOf<BM>(s, b) == 0 ? a.jump : next);
  } else if constexpr (opcode == Opcode::JMN) {
    push<P>(s, bValueOf<BM>(s, b) != 0 ? a.jump : next);
  } else if constexpr (opcode == Opcode::DJN) {
    const std::uint32_t decremented = reduce(bValueOf<BM>(s, b) + size - 1, size);
    setBField(s, b.target, decremented);
    push<P>(s, decremented != 0 ? a.jump : next);
  } else if constexpr (opcode == Opcode::CMP || opcode == Opcode::SLT) {
    bool skips = false;
    if constexpr (opcode == Opcode::CMP) {
      if constexpr (AM == kImmediate) {
        skips = a.value == bFieldOf(wordAt(s, b.target));
      } else if constexpr (BM == kImmediate) {
        skips = bFieldOf(wordAt(s, a.target)) == bFieldOf(wordAt(s, b.target));
      } else {
        skips = wordAt(s, a.target) == wordAt(s, b.target);
      }
    } else {
      const std::uint32_t left = AM == kImmediate ? a.value : bFieldOf(wordAt(s, a.target));
      skips = left < bFieldOf(wordAt(s, b.target));
    }
    push<P>(s, skips ? skipping(pc, size) : next);
  } else if constexpr (opcode == Opcode::SPL) {
    push<P>(s, next);
    pushUnlessFull<P>(s, a.jump);
  } else if constexpr (opcode == Opcode::RET) {
    // Ends every process of the program.
    *s.returnValue = static_cast<std::int32_t>(AM == kImmediate ? aFieldOf(s.w) : bFieldOf(wordAt(s, a.target)));
    *s.returned = true;
    s.dropped += static_cast<std::int32_t>(s.tail[P] - s.head[P]);
    s.head[P] = s.tail[P];
    mayEnd = true;
  } else {  // DAT, and the opcodes without a name
    mayEnd = true;
  }
  return !mayEnd || s.head[P] != s.tail[P];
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
  s.w = wordAt(s, s.pc);                                                   \
  goto* table[Q][s.w >> kCodeShift].load(std::memory_order_relaxed);
// A step of program P, then the next of the other program, unless P has no
// process left or, after a step of program 1, the chunk is over.
#define LOOP_HANDLER(P, OP, AM, BM)                         \
  LOOP_LABEL(P, OP, AM, BM) :                               \
  if (!handle<P, OP, AM, BM>(s)) {                          \
    goto ended;                                             \
  }                                                         \
  if (P == 1 && s.head[1] == s.chunkEnd) [[unlikely]] {     \
    goto chunkOver;                                         \
  }                                                         \
  LOOP_DISPATCH(1 - P)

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
  chunk = chunkFor(pairs, s);                     \
  s.chunkEnd = s.head[1] + chunk;

static_assert(kNamedOpcodes == 15 && kModeClasses == 6, "the handler lists above enumerate these");

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to Core::step.
template <bool kTracksWrites>
std::int32_t Core::runDispatched(int firstMover, std::int32_t budget) {
  static const std::int32_t handlers[2 * kHandlersPerProgram] = {LOOP_EACH_HANDLER(LOOP_OFFSET)};
  static DispatchTable table;
  static_assert(kCodes == kDispatchCodes);
  if (codesAdded_) {
    fillTable(table, (char*)&&LOOP_LABEL(0, 0, 0, 0), handlers, codesSeen_);
    codesAdded_ = false;
  }

  std::uint32_t pairs = static_cast<std::uint32_t>(budget) / 2;
  if (pairs == 0) {
    step(firstMover);
    return budget - 1;
  }
  LoopState<kTracksWrites> s{};
  s.words = memory_;
  s.size = coreSize_;
  s.writtenChunks = writtenChunks_.get();
  s.returnValue = &returnValue_;
  s.returned = &returned_;
  Windows windows(queues_, firstMover, loopWindows_.get());
  Windows::Ends ends = windows.start();
  std::uint32_t chunk = 0;
  LOOP_LOAD_ENDS
  LOOP_DISPATCH(0)

  LOOP_EACH_HANDLER(LOOP_HANDLER)

chunkOver:
  pairs -= chunk;
  if (pairs != 0) {
    LOOP_SAVE_ENDS
    windows.compact(ends);
    LOOP_LOAD_ENDS
    LOOP_DISPATCH(0)
  }
  // Every turn of the budget but an odd last one is taken.
  LOOP_SAVE_ENDS
  windows.writeBack(ends);
  if (budget % 2 != 0) {
    step(firstMover);
  }
  return 0;

ended:
  LOOP_SAVE_ENDS
  return budget - (windows.writeBack(ends) - s.dropped);
}

#pragma GCC diagnostic pop
