#pragma once

// What one step does: the fetched word's operands are evaluated, A first and
// then B on the core as A left it, and its opcode is carried out, pushing the
// process's next address or addresses. This is the one statement of each
// addressing mode and each opcode; Core::step (step.cpp) and every handler
// of the battle loop (loop_zunak_rules.h) run it.
//
// A step is written against two small policies and a kind:
// - the State: the core's words as the Core stores them (core.cpp), read and
//   written as 64-bit numbers; its size; how a sum is reduced modulo the size
//   (modular.h); what a write does besides writing (marking the written
//   chunk, noting the address for a recording); and where a RET's value goes.
// - the Queue: the waiting processes of the program that executes.
// - the Kind: the opcode and the classes of the two modes of the word at pc.
//   The battle loop passes a FixedKind, whose members are constants, so that
//   every test of the opcode or a mode below folds away and each handler is
//   the straight-line code of its combination; Core::step passes the kind it
//   decoded at run time.

#include <cstdint>

#include "instruction.h"
#include "instruction_set.h"
#include "modular.h"
#include "rule_set.h"
#include "step_inline.h"


namespace execution {

// A word as one 64-bit number W = high * 2^32 + low (see instruction.h).
// Its top bits, from the B-mode up, are its dispatch code: B-mode, A-mode,
// modifier, opcode.
constexpr unsigned kHighShift = 32;
constexpr unsigned kCodeShift = kHighShift + layout::kBModeShift;
constexpr unsigned kCodes = 1u << (64 - kCodeShift);
constexpr std::uint64_t kField = layout::kFieldMask;
constexpr std::uint64_t kAField = kField << layout::kALowShift;

STEP_INLINE std::uint32_t bFieldOf(std::uint64_t w) { return static_cast<std::uint32_t>(w & kField); }
STEP_INLINE std::uint32_t aFieldOf(std::uint64_t w) {
  return static_cast<std::uint32_t>((w >> layout::kALowShift) & kField);
}

// The classes of addressing mode that a step tells apart: the object
// format's five modes, and one for the higher mode numbers, which Zunak's
// rules do not name and which take the current word as their operand.
enum ModeClass : unsigned {
  kDirect = static_cast<unsigned>(AddressMode::Direct),
  kImmediate = static_cast<unsigned>(AddressMode::Immediate),
  kIndirect = static_cast<unsigned>(AddressMode::Indirect),
  kPreDecrement = static_cast<unsigned>(AddressMode::PreDecrement),
  kPostIncrement = static_cast<unsigned>(AddressMode::PostIncrement),
  kUnnamedMode,
};
static_assert(kUnnamedMode == instruction_set::modeCount(Rules::zunak));
constexpr unsigned kModeClasses = kUnnamedMode + 1;
// The object format's opcodes (DAT ... RET) are told apart; a higher opcode,
// which Zunak's rules do not name, does what DAT does: its process ends
// after its operands.
constexpr unsigned kNamedOpcodes = instruction_set::opcodeCount(Rules::zunak);

constexpr unsigned modeClass(unsigned mode) { return mode < kUnnamedMode ? mode : unsigned{kUnnamedMode}; }
constexpr unsigned opcodeClass(unsigned opcode) {
  return opcode < kNamedOpcodes ? opcode : static_cast<unsigned>(Opcode::DAT);
}
constexpr bool isIndirect(unsigned mode) {
  return mode == kIndirect || mode == kPreDecrement || mode == kPostIncrement;
}

// The kind of a battle loop handler, fixed when it is compiled.
template <unsigned Op, unsigned AM, unsigned BM>
struct FixedKind {
  static constexpr unsigned opcode = Op;
  static constexpr unsigned aMode = AM;
  static constexpr unsigned bMode = BM;
};

// The kind of a word, decoded when it is executed.
struct DecodedKind {
  unsigned opcode;
  unsigned aMode;
  unsigned bMode;
};

STEP_INLINE DecodedKind decodeKind(std::uint64_t w) {
  const auto high = static_cast<std::uint32_t>(w >> kHighShift);
  return {opcodeClass(high >> layout::kOpcodeShift), modeClass((high >> layout::kAModeShift) & layout::kThreeBitMask),
          modeClass((high >> layout::kBModeShift) & layout::kThreeBitMask)};
}

// A field written into a word goes in as part of a whole-word write: a later
// whole-word read of the same word then takes its value straight from the
// write, which a write of half of it would not allow.
template <class State>
STEP_INLINE void setBField(State& s, std::uint32_t address, std::uint32_t value) {
  s.write(address, (s.read(address) & ~kField) | value);
}
template <class State>
STEP_INLINE void setAField(State& s, std::uint32_t address, std::uint32_t value) {
  s.write(address, (s.read(address) & ~kAField) | (std::uint64_t{value} << layout::kALowShift));
}

// pc + 1 and pc + 2 mod size, for pc below size; a core of one word wraps
// pc + 2 twice.
STEP_INLINE std::uint32_t following(std::uint32_t pc, std::uint32_t size) { return pc + 1 == size ? 0 : pc + 1; }
STEP_INLINE std::uint32_t skipping(std::uint32_t pc, std::uint32_t size) {
  return following(following(pc, size), size);
}

// SPL, under both rule sets: the process goes on at `next`, and a new one
// starts at `target`. Taking pc freed a slot, so only the new process can be
// dropped.
template <class Queue>
STEP_INLINE void split(Queue q, std::uint32_t next, std::uint32_t target) {
  q.push(next);
  q.pushUnlessFull(target);
}

// The target of an indirect operand (modes @, < and >) whose pointer word is
// at `at`: the pointer is that word's B-field, which a pre-decrement lowers
// first. A post-increment raises it afterwards (raisePointer), once the
// caller has read what it must read before.
template <class State>
STEP_INLINE std::uint32_t indirectTarget(State& s, unsigned mode, std::uint32_t at) {
  std::uint32_t pointer = bFieldOf(s.read(at));
  if (mode == kPreDecrement) {
    pointer = s.reduce(pointer + s.size - 1);
    setBField(s, at, pointer);
  }
  return s.reduce(at + pointer);
}
template <class State>
STEP_INLINE void raisePointer(State& s, std::uint32_t at) {
  setBField(s, at, s.reduce(bFieldOf(s.read(at)) + 1));
}

// The A operand after evaluation: its target; the snapshot, a copy of the
// target word taken now, so that MOV copies the word as it was before the B
// operand's side effect (and, for a post-increment, before its own
// increment); the A value; and where a jump goes.
struct AOperand {
  std::uint32_t target;
  std::uint64_t snapshot;
  std::uint32_t value;
  std::uint32_t jump;
};

template <class Kind, class State>
STEP_INLINE AOperand evaluateA(State& s, Kind k, std::uint32_t pc, std::uint64_t w) {
  const std::uint32_t field = aFieldOf(w);
  AOperand a{};
  if (k.aMode == kDirect) {
    a.target = s.reduce(pc + field);
    a.snapshot = s.read(a.target);
    a.value = bFieldOf(a.snapshot);
    a.jump = a.target;
  } else if (k.aMode == kImmediate) {
    a.target = pc;
    a.value = field;
    a.jump = pc;
  } else if (isIndirect(k.aMode)) {
    const std::uint32_t at = s.reduce(pc + field);
    a.target = indirectTarget(s, k.aMode, at);
    a.snapshot = s.read(a.target);
    if (k.aMode == kPostIncrement) {
      raisePointer(s, at);
      // After the increment: when the target is the pointer word itself the
      // value is the new pointer, while the snapshot keeps the old one.
      a.value = bFieldOf(s.read(a.target));
    } else {
      a.value = bFieldOf(a.snapshot);
    }
    a.jump = a.target;
  } else {  // an unnamed mode: the operand is the current word
    a.target = pc;
    a.snapshot = w;
    a.value = field;
    a.jump = s.reduce(pc + field);
  }
  return a;
}

// The B operand: its target, and for the modes other than direct its value,
// taken now. The direct B value is read where execution needs it (bValue):
// nothing changes the B-target word in between.
struct BOperand {
  std::uint32_t target;
  std::uint32_t value;
};

template <class Kind, class State>
STEP_INLINE BOperand evaluateB(State& s, Kind k, std::uint32_t pc, std::uint64_t w) {
  const std::uint32_t field = bFieldOf(w);
  BOperand b{};
  if (k.bMode == kDirect) {
    b.target = s.reduce(pc + field);
  } else if (isIndirect(k.bMode)) {
    const std::uint32_t at = s.reduce(pc + field);
    b.target = indirectTarget(s, k.bMode, at);
    if (k.bMode == kPostIncrement) {
      raisePointer(s, at);
    }
    b.value = bFieldOf(s.read(b.target));
  } else {  // immediate, and the unnamed modes: the operand is the current word
    b.target = pc;
    b.value = field;
  }
  return b;
}

template <class Kind, class State>
STEP_INLINE std::uint32_t bValue(const State& s, Kind k, const BOperand& b) {
  return k.bMode == kDirect ? bFieldOf(s.read(b.target)) : b.value;
}

// ADD, SUB, MUL, DIV and MOD of a B side `b` and an A side `a`, in unsigned
// 32-bit arithmetic: a field read from a file may be at or above the size,
// and then SUB wraps around 2^32 before it is reduced. The quotient and the
// remainder are reduced for the B-field, not for the A-field. The divisor is
// not 0.
template <class State>
STEP_INLINE std::uint32_t arithmeticResult(const State& s, unsigned opcode, std::uint32_t b, std::uint32_t a,
                                           bool bField) {
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::ADD:
      return s.reduce(b + a);
    case Opcode::SUB:
      return s.reduce(b + (s.size - a));
    case Opcode::MUL:
      return residue(b * a, s.size);  // the product wraps around 2^32 first
    case Opcode::DIV:
      return bField ? residue(b / a, s.size) : b / a;
    default:  // MOD
      return bField ? residue(b % a, s.size) : b % a;
  }
}

constexpr bool isArithmetic(unsigned opcode) {
  return opcode == static_cast<unsigned>(Opcode::ADD) || opcode == static_cast<unsigned>(Opcode::SUB) ||
         opcode == static_cast<unsigned>(Opcode::MUL) || opcode == static_cast<unsigned>(Opcode::DIV) ||
         opcode == static_cast<unsigned>(Opcode::MOD);
}
constexpr bool divides(unsigned opcode) {
  return opcode == static_cast<unsigned>(Opcode::DIV) || opcode == static_cast<unsigned>(Opcode::MOD);
}

// One step of the word `w` at `pc`, of kind `k`, for the program whose
// waiting processes `q` holds (pc already taken from it). Returns whether the
// program still has a process.
//
// The switch names every opcode of the vocabulary, and a missing one fails
// to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
template <class Kind, class State, class Queue>
STEP_INLINE bool execute(State& s, Queue q, Kind k, std::uint32_t pc, std::uint64_t w) {
  const std::uint32_t size = s.size;
  const AOperand a = evaluateA(s, k, pc, w);
  const BOperand b = evaluateB(s, k, pc, w);
  const std::uint32_t next = following(pc, size);
  // With an immediate operand, MOV and the arithmetic work on B-fields only.
  const bool oneField = k.aMode == kImmediate || k.bMode == kImmediate;
  // Whether the process may end without a successor.
  bool mayEnd = false;
  switch (static_cast<Opcode>(k.opcode)) {
    case Opcode::MOV:
      if (oneField) {
        setBField(s, b.target, a.value);
      } else {
        s.write(b.target, a.snapshot);
      }
      q.push(next);
      break;
    case Opcode::ADD:
    case Opcode::SUB:
    case Opcode::MUL:
    case Opcode::DIV:
    case Opcode::MOD: {
      // The A-field first, then the B-field. DIV and MOD test the A-field of
      // the A-target word before anything is written, and the A value after
      // the A-field result is written; a zero ends the process.
      mayEnd = divides(k.opcode);
      if (divides(k.opcode) && aFieldOf(s.read(a.target)) == 0) {
        break;
      }
      if (!oneField) {
        const std::uint32_t aSide = aFieldOf(s.read(a.target));
        setAField(s, b.target, arithmeticResult(s, k.opcode, aFieldOf(s.read(b.target)), aSide, false));
      }
      const std::uint32_t bSide = bValue(s, k, b);
      if (divides(k.opcode) && a.value == 0) {
        break;
      }
      setBField(s, b.target, arithmeticResult(s, k.opcode, bSide, a.value, true));
      q.push(next);
      break;
    }
    case Opcode::JMP:
      q.push(a.jump);
      break;
    case Opcode::JMZ:
      q.push(bValue(s, k, b) == 0 ? a.jump : next);
      break;
    case Opcode::JMN:
      q.push(bValue(s, k, b) != 0 ? a.jump : next);
      break;
    case Opcode::DJN: {
      // Decrements first, then tests the new value: 1 falls through, 0 jumps.
      const std::uint32_t decremented = s.reduce(bValue(s, k, b) + size - 1);
      setBField(s, b.target, decremented);
      q.push(decremented != 0 ? a.jump : next);
      break;
    }
    case Opcode::CMP: {
      // With an immediate operand the B-fields, otherwise the whole words
      // (modifiers included) as they stand after evaluation.
      bool equal = false;
      if (k.aMode == kImmediate) {
        equal = a.value == bFieldOf(s.read(b.target));
      } else if (k.bMode == kImmediate) {
        equal = bFieldOf(s.read(a.target)) == bFieldOf(s.read(b.target));
      } else {
        equal = s.read(a.target) == s.read(b.target);
      }
      q.push(equal ? skipping(pc, size) : next);
      break;
    }
    case Opcode::SLT: {
      // Fields compare as unsigned residues: one that stands for a negative
      // offset counts as large.
      const std::uint32_t left = k.aMode == kImmediate ? a.value : bFieldOf(s.read(a.target));
      q.push(left < bFieldOf(s.read(b.target)) ? skipping(pc, size) : next);
      break;
    }
    case Opcode::SPL:
      split(q, next, a.jump);
      break;
    case Opcode::RET:
      // Ends every process of the program, not only this one.
      s.returns(static_cast<std::int32_t>(k.aMode == kImmediate ? aFieldOf(w) : bFieldOf(s.read(a.target))));
      q.dropAll();
      mayEnd = true;
      break;
    case Opcode::DAT:
    // The opcodes that only the '94 rules have: opcodeClass runs them as DAT.
    ZUN_OPCODES(ZUN_CASE_IF_ICWS94_ONLY)
      mayEnd = true;
      break;
  }
  return !mayEnd || !q.empty();
}
#pragma GCC diagnostic pop

}  // namespace execution
