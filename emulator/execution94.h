#pragma once

// What one step does under the '94 rules: the one statement of each of their
// addressing modes and of each opcode with each modifier, which the plain
// step (Core::step) and the handlers of the '94 battle loop (loop94_rules.h)
// both run. The words are those of instruction.h, read under the '94 rules:
// opcodes 15 to 18 are SNE, NOP, LDP and STP, and the modes 5 to 7 are the
// A-field modes *, { and }.
//
// Evaluation works on registers, as the '94 rules have it. Each operand
// yields the address it points to and a copy of the word there, taken once
// its pointer has been lowered (modes < and {) and before it is raised
// (modes > and }). An immediate operand points to pc, and its copy is the
// word as it was fetched: the A operand's increment or decrement of the word
// at pc does not show in an immediate B operand, as on the public hills. The
// A operand is evaluated whole, its increment included, before the B
// operand; execution reads the A and B values from the two copies and writes
// into the core.
//
// As in execution.h, a step is written against a State (the core's words,
// its size, the reduction, what a write also does, and the program's
// P-space), a Queue (the program's waiting processes) and a Kind (opcode,
// modifier and modes of the word): the battle loop's handlers fix the opcode
// and the modifier as constants, the plain step decodes all four.

#include <cstdint>

#include "execution.h"
#include "instruction_set.h"
#include "modular.h"
#include "rule_set.h"

namespace execution94 {

using execution::aFieldOf;
using execution::bFieldOf;
using execution::following;
using execution::kAField;
using execution::kField;
using execution::skipping;

// The eight modes, numbered as AddressMode numbers them.
enum Mode : unsigned {
  kDirect = 0,          // $
  kImmediate = 1,       // #
  kBIndirect = 2,       // @
  kBPreDecrement = 3,   // <
  kBPostIncrement = 4,  // >
  kAIndirect = 5,       // *
  kAPreDecrement = 6,   // {
  kAPostIncrement = 7,  // }
};

constexpr unsigned kOpcodes = instruction_set::opcodeCount(Rules::icws94);
constexpr unsigned kModifiers = 8;

// The opcodes that the '94 rules run: every opcode of the vocabulary but
// RET. RET, and a number past the vocabulary, does what DAT does: its
// process ends after its operands.
constexpr unsigned opcodeClass(unsigned opcode) {
  return opcode < kOpcodes && opcode != static_cast<unsigned>(Opcode::RET) ? opcode
                                                                              : static_cast<unsigned>(Opcode::DAT);
}
// A word without a modifier (which only a hand-made object file has) runs
// as .F.
constexpr unsigned modifierClass(unsigned modifier) {
  return modifier == static_cast<unsigned>(Modifier::None) ? static_cast<unsigned>(Modifier::F) : modifier;
}

// The classes of addressing mode that a handler of the battle loop is
// compiled for: direct, immediate, and the six indirect modes, which the
// handler tells apart at run time. The plain step tells all eight apart at
// run time (kAnyMode).
enum ModeClass : unsigned { kDirectClass, kImmediateClass, kIndirectClass, kAnyMode };
constexpr unsigned kModeClasses = 3;
constexpr unsigned modeClassOf(unsigned mode) {
  return mode == kDirect ? kDirectClass : mode == kImmediate ? kImmediateClass : kIndirectClass;
}

// The modifier that the battle loop's handler of `opcode` (an opcodeClass)
// runs for `modifier`: modifiers that act alike with that opcode share one.
// DAT, JMP, SPL and NOP read no modifier; the arithmetic and SLT take .I as
// .F; JMZ, JMN and DJN tell apart only the fields they test (.A and .BA the
// A-field, .B and .AB the B-field, the others both); LDP and STP take .F,
// .X and .I as .B. The step table and the fuzz target hold every modifier's
// handler to the plain step, which runs the word's own modifier. The switch
// names every opcode, and a missing one fails to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
constexpr unsigned handlerModifier(unsigned opcode, unsigned modifier) {
  const unsigned m = modifierClass(modifier);
  constexpr auto A = static_cast<unsigned>(Modifier::A);
  constexpr auto B = static_cast<unsigned>(Modifier::B);
  constexpr auto AB = static_cast<unsigned>(Modifier::AB);
  constexpr auto BA = static_cast<unsigned>(Modifier::BA);
  constexpr auto F = static_cast<unsigned>(Modifier::F);
  constexpr auto I = static_cast<unsigned>(Modifier::I);
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::DAT:
    case Opcode::RET:  // runs as DAT (opcodeClass)
    case Opcode::JMP:
    case Opcode::SPL:
    case Opcode::NOP:
      return F;
    case Opcode::ADD:
    case Opcode::SUB:
    case Opcode::MUL:
    case Opcode::DIV:
    case Opcode::MOD:
    case Opcode::SLT:
      return m == I ? F : m;
    case Opcode::JMZ:
    case Opcode::JMN:
    case Opcode::DJN:
      return m == A || m == BA ? A : m == B || m == AB ? B : F;
    case Opcode::LDP:
    case Opcode::STP:
      return m == A || m == AB || m == BA ? m : B;
    case Opcode::MOV:
    case Opcode::CMP:  // SEQ
    case Opcode::SNE:
      return m;  // all seven
  }
  return m;
}
#pragma GCC diagnostic pop

// A handler's kind: opcode, modifier and the classes of both modes fixed;
// the modes themselves are read from the word, for the indirect class.
template <unsigned Op, unsigned Mod, unsigned AClass, unsigned BClass>
struct FixedKind {
  static constexpr unsigned opcode = Op;
  static constexpr unsigned modifier = Mod;
  static constexpr unsigned aClass = AClass;
  static constexpr unsigned bClass = BClass;
  unsigned aMode;
  unsigned bMode;
};

// A handler's kind with both modes fixed too, for the words that are worth a
// handler of each mode: no mode is told apart at run time.
template <unsigned Op, unsigned Mod, unsigned AMode, unsigned BMode>
struct ExactKind {
  static constexpr unsigned opcode = Op;
  static constexpr unsigned modifier = Mod;
  static constexpr unsigned aClass = modeClassOf(AMode);
  static constexpr unsigned bClass = modeClassOf(BMode);
  static constexpr unsigned aMode = AMode;
  static constexpr unsigned bMode = BMode;
};

struct DecodedKind {
  static constexpr unsigned aClass = kAnyMode;
  static constexpr unsigned bClass = kAnyMode;
  unsigned opcode;
  unsigned modifier;
  unsigned aMode;
  unsigned bMode;
};

STEP_INLINE unsigned aModeOf(std::uint64_t w) {
  return static_cast<unsigned>(w >> (execution::kHighShift + layout::kAModeShift)) & layout::kThreeBitMask;
}
STEP_INLINE unsigned bModeOf(std::uint64_t w) {
  return static_cast<unsigned>(w >> (execution::kHighShift + layout::kBModeShift)) & layout::kThreeBitMask;
}
STEP_INLINE DecodedKind decodeKind(std::uint64_t w) {
  const auto high = static_cast<std::uint32_t>(w >> execution::kHighShift);
  return {opcodeClass(high >> layout::kOpcodeShift),
          modifierClass((high >> layout::kModifierShift) & layout::kThreeBitMask), aModeOf(w), bModeOf(w)};
}

STEP_INLINE std::uint64_t withAField(std::uint64_t w, std::uint32_t value) {
  return (w & ~kAField) | (std::uint64_t{value} << layout::kALowShift);
}
STEP_INLINE std::uint64_t withBField(std::uint64_t w, std::uint32_t value) { return (w & ~kField) | value; }

// What an operand points to: the address, and the copy of the word there.
struct Operand {
  std::uint32_t address;
  std::uint64_t copy;
};

// One operand of mode `mode`, of class kClass, and field `field`, of the
// word `fetched` that was fetched at pc.
template <unsigned kClass, class State>
STEP_INLINE Operand evaluate(State& s, unsigned mode, std::uint32_t pc, std::uint32_t field, std::uint64_t fetched) {
  if (kClass == kImmediateClass || (kClass == kAnyMode && mode == kImmediate)) {
    return {pc, fetched};
  }
  const std::uint32_t at = s.reduce(pc + field);
  if (kClass == kDirectClass || (kClass == kAnyMode && mode == kDirect)) {
    return {at, s.read(at)};
  }
  // The indirect modes: the pointer is a field of the word at `at`.
  const bool throughA = mode >= kAIndirect;
  std::uint64_t pointerWord = s.read(at);
  if (mode == kBPreDecrement || mode == kAPreDecrement) {
    if (throughA) {
      pointerWord = withAField(pointerWord, s.reduce(aFieldOf(pointerWord) + s.size - 1));
    } else {
      pointerWord = withBField(pointerWord, s.reduce(bFieldOf(pointerWord) + s.size - 1));
    }
    s.write(at, pointerWord);
  }
  const std::uint32_t address = s.reduce(at + (throughA ? aFieldOf(pointerWord) : bFieldOf(pointerWord)));
  const Operand operand{address, s.read(address)};
  if (mode == kBPostIncrement || mode == kAPostIncrement) {
    // Read again: the copy above may be the pointer word itself.
    const std::uint64_t now = s.read(at);
    s.write(at, throughA ? withAField(now, s.reduce(aFieldOf(now) + 1)) : withBField(now, s.reduce(bFieldOf(now) + 1)));
  }
  return operand;
}

// The fields that a modifier pairs, as (B side, A side) for each field of
// the B target that it writes: .A writes A from A, .B writes B from B, .AB
// writes B from A, .BA writes A from B, .F and .I both fields straight, .X
// both fields crossed.
constexpr bool writesA(unsigned modifier) {
  return modifier != static_cast<unsigned>(Modifier::B) && modifier != static_cast<unsigned>(Modifier::AB);
}
constexpr bool writesB(unsigned modifier) {
  return modifier != static_cast<unsigned>(Modifier::A) && modifier != static_cast<unsigned>(Modifier::BA);
}
// The A-side field that goes with the B target's A-field and B-field.
STEP_INLINE std::uint32_t sourceForA(unsigned modifier, std::uint64_t a) {
  return modifier == static_cast<unsigned>(Modifier::A) || modifier == static_cast<unsigned>(Modifier::F) ||
                 modifier == static_cast<unsigned>(Modifier::I)
             ? aFieldOf(a)
             : bFieldOf(a);  // .BA and .X
}
STEP_INLINE std::uint32_t sourceForB(unsigned modifier, std::uint64_t a) {
  return modifier == static_cast<unsigned>(Modifier::B) || modifier == static_cast<unsigned>(Modifier::F) ||
                 modifier == static_cast<unsigned>(Modifier::I)
             ? bFieldOf(a)
             : aFieldOf(a);  // .AB and .X
}
// The field a one-field modifier reads on each side, for the tests and
// P-space: .A and .BA read the B side's A-field, .B and .AB its B-field;
// the A side's field is A for .A and .AB, B for .B and .BA. The modifiers
// of both fields (.F, .X, .I) take the B-fields where one field is asked.
constexpr bool oneFieldReadsA(unsigned modifier) {
  return modifier == static_cast<unsigned>(Modifier::A) || modifier == static_cast<unsigned>(Modifier::BA);
}
constexpr bool twoFields(unsigned modifier) {
  return modifier == static_cast<unsigned>(Modifier::F) || modifier == static_cast<unsigned>(Modifier::X) ||
         modifier == static_cast<unsigned>(Modifier::I);
}

// x op y for ADD, SUB, MUL; DIV and MOD with a divisor that is not 0.
template <class State>
STEP_INLINE std::uint32_t combine(const State& s, unsigned opcode, std::uint32_t x, std::uint32_t y) {
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::ADD:
      return s.reduce(x + y);
    case Opcode::SUB:
      return s.reduce(x + (s.size - y));
    case Opcode::MUL:
      return residue(std::uint64_t{x} * y, s.size);
    case Opcode::DIV:
      return x / y;
    default:  // MOD
      return x % y;
  }
}

// The skip test of CMP (SEQ), SNE and SLT: `equal` for CMP and SNE, less
// than for SLT, on the fields that the modifier pairs; .I compares the whole
// words for CMP and SNE and acts as .F for SLT.
template <bool kLess>
STEP_INLINE bool pairedTest(unsigned modifier, std::uint64_t a, std::uint64_t b) {
  const auto test = [](std::uint32_t x, std::uint32_t y) { return kLess ? x < y : x == y; };
  switch (static_cast<Modifier>(modifier)) {
    case Modifier::A:
      return test(aFieldOf(a), aFieldOf(b));
    case Modifier::B:
      return test(bFieldOf(a), bFieldOf(b));
    case Modifier::AB:
      return test(aFieldOf(a), bFieldOf(b));
    case Modifier::BA:
      return test(bFieldOf(a), aFieldOf(b));
    case Modifier::X:
      return test(aFieldOf(a), bFieldOf(b)) && test(bFieldOf(a), aFieldOf(b));
    case Modifier::I:
      if (!kLess) {
        return a == b;
      }
      [[fallthrough]];
    default:  // .F
      return test(aFieldOf(a), aFieldOf(b)) && test(bFieldOf(a), bFieldOf(b));
  }
}

// One step of the word `w` at `pc`, of kind `k`, for the program whose
// waiting processes `q` holds (pc already taken from it). Returns whether
// the program still has a process.
//
// The switch names every opcode of the vocabulary, and a missing one fails
// to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
template <class Kind, class State, class Queue>
STEP_INLINE bool execute(State& s, Queue q, Kind k, std::uint32_t pc, std::uint64_t w) {
  const Operand a = evaluate<Kind::aClass>(s, k.aMode, pc, aFieldOf(w), w);
  const Operand b = evaluate<Kind::bClass>(s, k.bMode, pc, bFieldOf(w), w);
  const std::uint32_t next = following(pc, s.size);
  const unsigned mod = k.modifier;
  bool mayEnd = false;
  switch (static_cast<Opcode>(k.opcode)) {
    case Opcode::MOV:
      if (mod == static_cast<unsigned>(Modifier::I)) {
        s.write(b.address, a.copy);
      } else {
        std::uint64_t target = s.read(b.address);
        if (writesA(mod)) target = withAField(target, sourceForA(mod, a.copy));
        if (writesB(mod)) target = withBField(target, sourceForB(mod, a.copy));
        s.write(b.address, target);
      }
      q.push(next);
      break;
    case Opcode::ADD:
    case Opcode::SUB:
    case Opcode::MUL:
    case Opcode::DIV:
    case Opcode::MOD: {
      // Each field that the modifier pairs; a zero divisor leaves its field
      // alone and ends the process once the other field is done.
      const bool divides = k.opcode == static_cast<unsigned>(Opcode::DIV) ||
                           k.opcode == static_cast<unsigned>(Opcode::MOD);
      bool zero = false;
      std::uint64_t target = s.read(b.address);
      if (writesA(mod)) {
        const std::uint32_t y = sourceForA(mod, a.copy);
        if (divides && y == 0) {
          zero = true;
        } else {
          target = withAField(target, combine(s, k.opcode, aFieldOf(b.copy), y));
        }
      }
      if (writesB(mod)) {
        const std::uint32_t y = sourceForB(mod, a.copy);
        if (divides && y == 0) {
          zero = true;
        } else {
          target = withBField(target, combine(s, k.opcode, bFieldOf(b.copy), y));
        }
      }
      s.write(b.address, target);
      mayEnd = divides;
      if (!zero) {
        q.push(next);
      }
      break;
    }
    case Opcode::JMP:
      q.push(a.address);
      break;
    case Opcode::JMZ:
    case Opcode::JMN: {
      // .A and .BA test the B value's A-field, .B and .AB its B-field, the
      // others both: JMZ jumps when all tested are zero, JMN when any is not.
      const bool zero = twoFields(mod)        ? aFieldOf(b.copy) == 0 && bFieldOf(b.copy) == 0
                        : oneFieldReadsA(mod) ? aFieldOf(b.copy) == 0
                                              : bFieldOf(b.copy) == 0;
      q.push(zero == (k.opcode == static_cast<unsigned>(Opcode::JMZ)) ? a.address : next);
      break;
    }
    case Opcode::DJN: {
      // Lowers the fields in the core and in the B copy, and jumps when a
      // lowered field of the copy is not zero.
      const bool lowersA = twoFields(mod) || oneFieldReadsA(mod);
      const bool lowersB = twoFields(mod) || !oneFieldReadsA(mod);
      std::uint64_t target = s.read(b.address);
      bool nonZero = false;
      if (lowersA) {
        target = withAField(target, s.reduce(aFieldOf(target) + s.size - 1));
        nonZero = nonZero || s.reduce(aFieldOf(b.copy) + s.size - 1) != 0;
      }
      if (lowersB) {
        target = withBField(target, s.reduce(bFieldOf(target) + s.size - 1));
        nonZero = nonZero || s.reduce(bFieldOf(b.copy) + s.size - 1) != 0;
      }
      s.write(b.address, target);
      q.push(nonZero ? a.address : next);
      break;
    }
    case Opcode::CMP:
      q.push(pairedTest<false>(mod, a.copy, b.copy) ? skipping(pc, s.size) : next);
      break;
    case Opcode::SNE:
      q.push(!pairedTest<false>(mod, a.copy, b.copy) ? skipping(pc, s.size) : next);
      break;
    case Opcode::SLT:
      q.push(pairedTest<true>(mod, a.copy, b.copy) ? skipping(pc, s.size) : next);
      break;
    case Opcode::SPL:
      execution::split(q, next, a.address);
      break;
    case Opcode::NOP:
      q.push(next);
      break;
    case Opcode::LDP: {
      // The cell that the A value names goes into the B target: .A reads
      // the index from the A-field into the A-field, .BA from the B-field
      // into the A-field, .AB from the A-field into the B-field, the others
      // from the B-field into the B-field.
      const bool indexFromA = mod == static_cast<unsigned>(Modifier::A) || mod == static_cast<unsigned>(Modifier::AB);
      const bool intoA = oneFieldReadsA(mod);
      const std::uint32_t value = s.loadP(indexFromA ? aFieldOf(a.copy) : bFieldOf(a.copy));
      const std::uint64_t target = s.read(b.address);
      s.write(b.address, intoA ? withAField(target, value) : withBField(target, value));
      q.push(next);
      break;
    }
    case Opcode::STP: {
      // The A value goes into the cell that the B value names, with the
      // fields paired as for LDP.
      const bool valueFromA = mod == static_cast<unsigned>(Modifier::A) || mod == static_cast<unsigned>(Modifier::AB);
      const bool indexFromA = oneFieldReadsA(mod);
      s.storeP(indexFromA ? aFieldOf(b.copy) : bFieldOf(b.copy), valueFromA ? aFieldOf(a.copy) : bFieldOf(a.copy));
      q.push(next);
      break;
    }
    case Opcode::DAT:
    case Opcode::RET:  // runs as DAT (opcodeClass)
      mayEnd = true;
      break;
  }
  return !mayEnd || !q.empty();
}
#pragma GCC diagnostic pop

}  // namespace execution94
