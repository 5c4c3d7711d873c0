// One step of a program: fetch, evaluation of the A and B operands, execution
// of the opcode. Core::step and the plain battle loop (Core::runTurns) run
// the very same functions; the loop merely holds the core's size and the
// queue rings in locals for the whole run. Battles of two programs in a core
// whose fields are all in range go to the faster loop of dispatch_loop.h,
// which tests and the engine's fuzz target hold to these functions.

#include <cassert>

#include "core.h"

// Every part of a step is inlined into Core::step and into the loops of the
// battle, so that the loops keep their state in registers for a whole run.
#define STEP_INLINE [[gnu::always_inline]] inline

namespace {

constexpr std::uint32_t kDirect = static_cast<std::uint32_t>(AddressMode::Direct);
constexpr std::uint32_t kImmediate = static_cast<std::uint32_t>(AddressMode::Immediate);
constexpr std::uint32_t kIndirect = static_cast<std::uint32_t>(AddressMode::Indirect);
constexpr std::uint32_t kPreDecrement = static_cast<std::uint32_t>(AddressMode::PreDecrement);
constexpr std::uint32_t kPostIncrement = static_cast<std::uint32_t>(AddressMode::PostIncrement);

// x mod cs, for any x. Addresses and fields are normally below cs, so a sum of
// an address and a field or two is below 3 cs and needs at most two
// subtractions; fields read from a file may hold any 25-bit value, and for
// them the division is still made.
STEP_INLINE std::uint32_t reduce(std::uint32_t x, std::uint32_t cs) {
  if (x >= cs) {
    x -= cs;
    if (x >= cs) {
      x -= cs;
      if (x >= cs) [[unlikely]] {
        x %= cs;
      }
    }
  }
  return x;
}

// The recorder of a step that nobody records: it compiles to nothing.
struct NoRecorder {
  STEP_INLINE void noteFetch(std::uint32_t) const {}
  STEP_INLINE void noteWrite(std::uint32_t) const {}
};

// The recorder of Core::step with a StepRecord: notes the pc and every
// address written.
struct StepRecorder {
  StepRecord* record;
  STEP_INLINE void noteFetch(std::uint32_t pc) const { record->pc = pc; }
  STEP_INLINE void noteWrite(std::uint32_t address) const { record->addWrite(address); }
};

// The core words and their size, as one step sees them. The words are as the
// Core stores them, XORed with the empty instruction (see core.cpp): that
// changes only the modifier, which a step never reads, and neither copies nor
// comparisons of whole words. Every write goes through write(); in a core
// that tracks its writes (Core::tracksWrites) it also marks the chunk of the
// word, so that Core::clear finds it, and the recorder notes its address.
template <bool kTracksWrites, class Recorder = NoRecorder>
struct CoreMemory {
  Instruction* words;
  std::uint32_t size;
  std::uint8_t* writtenChunks;
  [[no_unique_address]] Recorder recorder{};

  const Instruction& operator[](std::uint32_t address) const {
    assert(address < size);
    return words[address];
  }
  Instruction& write(std::uint32_t address) const {
    assert(address < size);
    if constexpr (kTracksWrites) {
      writtenChunks[address >> Core::kChunkShift] = 1;
    }
    recorder.noteWrite(address);
    return words[address];
  }
};

// A word as one 64-bit number W (see instruction.h), and back.
constexpr std::uint32_t kHighBit = 32;
STEP_INLINE std::uint64_t bits(const Instruction& word) {
  return (static_cast<std::uint64_t>(word.high) << kHighBit) | word.low;
}
STEP_INLINE Instruction word(std::uint64_t bits) {
  return Instruction{static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> kHighBit)};
}

// What evaluation hands to execution. The decoded fields hold for the whole
// step, even when a side effect rewrites the word at pc.
struct Operands {
  std::uint32_t pc;
  std::uint32_t opcode;
  std::uint32_t aMode;
  std::uint32_t bMode;
  std::uint32_t aField;
  std::uint32_t bField;
  std::uint32_t aTarget;
  std::uint32_t aValue;
  std::uint64_t aSnapshot;  // as bits(), so that it stays in one register
  std::uint32_t jump;
  std::uint32_t bTarget;
  std::uint32_t bValue;
};

// The A value and the B value. For the direct mode, the commonest, they are
// not captured during evaluation but read where execution needs them: the A
// value from the snapshot, the B value from the B-target word, which nothing
// changes between the B operand's evaluation and execution.
STEP_INLINE std::uint32_t aValueOf(const Operands& op) {
  return op.aMode == kDirect ? static_cast<std::uint32_t>(op.aSnapshot) & layout::kBFieldMask : op.aValue;
}
template <class Memory>
STEP_INLINE std::uint32_t bValueOf(Memory core, const Operands& op) {
  return op.bMode == kDirect ? core[op.bTarget].bField() : op.bValue;
}

// The word at pc, read as one 64-bit number W; the shifts below are those of
// the layout in instruction.h, counted from bit 0 of W.
template <class Memory>
STEP_INLINE Operands decode(Memory core, std::uint32_t pc) {
  const std::uint64_t w = bits(core[pc]);
  Operands op;
  op.pc = pc;
  op.opcode = static_cast<std::uint32_t>(w >> (kHighBit + layout::kOpcodeShift));
  op.aMode = static_cast<std::uint32_t>(w >> (kHighBit + layout::kAModeShift)) & layout::kThreeBitMask;
  op.bMode = static_cast<std::uint32_t>(w >> (kHighBit + layout::kBModeShift)) & layout::kThreeBitMask;
  op.aField = static_cast<std::uint32_t>(w >> layout::kALowShift) & layout::kFieldMask;
  op.bField = static_cast<std::uint32_t>(w) & layout::kFieldMask;
  return op;
}

// The A operand. Its snapshot is a copy of the A-target word taken now, so
// that MOV copies the word as it was before the B operand's side effect (and,
// for a post-increment, before its own increment). The pointer of the
// indirect modes is always the pointer word's B-field.
template <class Memory>
STEP_INLINE void evaluateA(Memory core, Operands& op) {
  const std::uint32_t cs = core.size;
  const std::uint32_t pc = op.pc;
  if (op.aMode == kDirect) [[likely]] {
    op.aTarget = reduce(pc + op.aField, cs);
    op.aSnapshot = bits(core[op.aTarget]);
    op.jump = op.aTarget;
    return;
  }
  switch (op.aMode) {
    case kImmediate:
      op.aTarget = pc;
      op.aValue = op.aField;
      op.jump = pc;
      break;
    case kIndirect: {
      const std::uint32_t pointer = core[reduce(pc + op.aField, cs)].bField();
      op.aTarget = reduce(pc + op.aField + pointer, cs);
      op.aSnapshot = bits(core[op.aTarget]);
      op.aValue = core[op.aTarget].bField();
      op.jump = op.aTarget;
      break;
    }
    case kPreDecrement: {
      Instruction& pointerWord = core.write(reduce(pc + op.aField, cs));
      const std::uint32_t pointer = reduce(pointerWord.bField() + cs - 1, cs);
      pointerWord.setBField(pointer);
      op.aTarget = reduce(pc + op.aField + pointer, cs);
      op.aSnapshot = bits(core[op.aTarget]);
      op.aValue = core[op.aTarget].bField();
      op.jump = op.aTarget;
      break;
    }
    case kPostIncrement: {
      Instruction& pointerWord = core.write(reduce(pc + op.aField, cs));
      const std::uint32_t pointer = pointerWord.bField();
      op.aTarget = reduce(pc + op.aField + pointer, cs);
      op.aSnapshot = bits(core[op.aTarget]);
      pointerWord.setBField(reduce(pointer + 1, cs));
      // Read after the increment: when the target is the pointer word itself
      // the value is the new pointer while the snapshot keeps the old one.
      op.aValue = core[op.aTarget].bField();
      op.jump = op.aTarget;
      break;
    }
    default:  // modes 5 to 7: the operand is the current word
      op.aTarget = pc;
      op.aSnapshot = bits(core[pc]);
      op.aValue = op.aField;
      op.jump = reduce(pc + op.aField, cs);
      break;
  }
}

// The B operand, evaluated on the core as the A operand left it.
template <class Memory>
STEP_INLINE void evaluateB(Memory core, Operands& op) {
  const std::uint32_t cs = core.size;
  const std::uint32_t pc = op.pc;
  if (op.bMode == kDirect) [[likely]] {
    op.bTarget = reduce(pc + op.bField, cs);
    return;
  }
  switch (op.bMode) {
    case kIndirect: {
      const std::uint32_t pointer = core[reduce(pc + op.bField, cs)].bField();
      op.bTarget = reduce(pc + op.bField + pointer, cs);
      op.bValue = core[op.bTarget].bField();
      break;
    }
    case kPreDecrement: {
      Instruction& pointerWord = core.write(reduce(pc + op.bField, cs));
      const std::uint32_t pointer = reduce(pointerWord.bField() + cs - 1, cs);
      pointerWord.setBField(pointer);
      op.bTarget = reduce(pc + op.bField + pointer, cs);
      op.bValue = core[op.bTarget].bField();
      break;
    }
    case kPostIncrement: {
      Instruction& pointerWord = core.write(reduce(pc + op.bField, cs));
      const std::uint32_t pointer = pointerWord.bField();
      op.bTarget = reduce(pc + op.bField + pointer, cs);
      pointerWord.setBField(reduce(pointer + 1, cs));
      op.bValue = core[op.bTarget].bField();
      break;
    }
    default:  // immediate, and modes 5 to 7: the operand is the current word
      op.bTarget = pc;
      op.bValue = op.bField;
      break;
  }
}

// The results of ADD, SUB, MUL, DIV and MOD for a B side `b` and an A side
// `a`, in unsigned 32-bit arithmetic: a field read from a file may be at or
// above cs, and then SUB wraps around 2^32 before it is reduced. For the
// B-field the quotient and remainder are reduced as well; for the A-field they
// are not (`reduceQuotient`). The divisor is not 0.
STEP_INLINE std::uint32_t arithmeticResult(Opcode opcode, std::uint32_t b, std::uint32_t a, std::uint32_t cs,
                                           bool reduceQuotient) {
  switch (opcode) {
    case Opcode::ADD:
      return reduce(b + a, cs);
    case Opcode::SUB:
      return reduce(b + (cs - a), cs);
    case Opcode::MUL:
      return (b * a) % cs;
    case Opcode::DIV:
      return reduceQuotient ? (b / a) % cs : b / a;
    default:  // MOD
      return reduceQuotient ? (b % a) % cs : b % a;
  }
}

// ADD, SUB, MUL, DIV, MOD. Returns false when the process ends on a zero
// divisor. With an immediate operand only the B-field of the B-target is
// written; otherwise its A-field first, then its B-field. DIV and MOD first
// test the A-field of the A-target word, in both forms, and then the A value,
// after the A-field result was written.
template <class Memory>
STEP_INLINE bool arithmetic(Memory core, const Operands& op) {
  const auto opcode = static_cast<Opcode>(op.opcode);
  const bool divides = opcode == Opcode::DIV || opcode == Opcode::MOD;
  const bool oneField = op.aMode == kImmediate || op.bMode == kImmediate;
  // The target is taken for writing only where a field is written, so that
  // a process ending on a zero divisor writes nothing.
  if (divides && core[op.aTarget].aField() == 0) {
    return false;
  }
  if (!oneField) {
    const std::uint32_t a = core[op.aTarget].aField();
    Instruction& target = core.write(op.bTarget);
    target.setAField(arithmeticResult(opcode, target.aField(), a, core.size, false));
  }
  const std::uint32_t aValue = aValueOf(op);
  const std::uint32_t bValue = bValueOf(core, op);
  if (divides && aValue == 0) {
    return false;
  }
  core.write(op.bTarget).setBField(arithmeticResult(opcode, bValue, aValue, core.size, true));
  return true;
}

// CMP: with an immediate operand the B-fields, otherwise the whole words
// (modifiers included) as they stand after evaluation.
template <class Memory>
STEP_INLINE bool compareEqual(Memory core, const Operands& op) {
  if (op.aMode == kImmediate) {
    return op.aValue == core[op.bTarget].bField();
  }
  if (op.bMode == kImmediate) {
    return core[op.aTarget].bField() == core[op.bTarget].bField();
  }
  return core[op.aTarget] == core[op.bTarget];
}

// SLT: field values compare as unsigned residues, so one that stands for a
// negative offset counts as large.
template <class Memory>
STEP_INLINE bool lessThan(Memory core, const Operands& op) {
  const std::uint32_t left = op.aMode == kImmediate ? op.aValue : core[op.aTarget].bField();
  return left < core[op.bTarget].bField();
}

struct ReturnSlot {
  std::int32_t& value;
  bool& returned;
};

// Carries out the opcode and pushes the process's next address or addresses;
// a process that ends is not pushed. pushModulus is the core size.
template <class Memory>
STEP_INLINE void execute(Memory core, const Operands& op, QueueRing& queue, std::uint32_t pushModulus,
                         ReturnSlot result) {
  const std::uint32_t next = op.pc + 1;
  switch (static_cast<Opcode>(op.opcode)) {
    case Opcode::DAT:
      break;
    case Opcode::MOV:
      if (op.aMode == kImmediate || op.bMode == kImmediate) {
        core.write(op.bTarget).setBField(aValueOf(op));
      } else {
        core.write(op.bTarget) = word(op.aSnapshot);
      }
      queue.push(next, pushModulus);
      break;
    case Opcode::ADD:
    case Opcode::SUB:
    case Opcode::MUL:
    case Opcode::DIV:
    case Opcode::MOD:
      if (arithmetic(core, op)) {
        queue.push(next, pushModulus);
      }
      break;
    case Opcode::JMP:
      queue.push(op.jump, pushModulus);
      break;
    case Opcode::JMZ:
      queue.push(bValueOf(core, op) == 0 ? op.jump : next, pushModulus);
      break;
    case Opcode::JMN:
      queue.push(bValueOf(core, op) != 0 ? op.jump : next, pushModulus);
      break;
    case Opcode::DJN: {
      // Decrements first, then tests the new value: 1 falls through, 0 jumps.
      const std::uint32_t decremented = reduce(bValueOf(core, op) + core.size - 1, core.size);
      core.write(op.bTarget).setBField(decremented);
      queue.push(decremented != 0 ? op.jump : next, pushModulus);
      break;
    }
    case Opcode::CMP:
      queue.push(compareEqual(core, op) ? op.pc + 2 : next, pushModulus);
      break;
    case Opcode::SPL:
      // The pop of this step freed a slot, so only the new process can be
      // dropped.
      queue.push(next, pushModulus);
      queue.push(op.jump, pushModulus);
      break;
    case Opcode::SLT:
      queue.push(lessThan(core, op) ? op.pc + 2 : next, pushModulus);
      break;
    case Opcode::RET:
      // Ends every process of the program, not only this one.
      result.value =
          static_cast<std::int32_t>(op.aMode == kImmediate ? op.aField : core[op.aTarget].bField());
      queue.reset();
      result.returned = true;
      break;
    default:  // opcodes without a mnemonic end the process
      break;
  }
}

// One whole step of the program whose ring is `queue`, which holds an entry.
template <class Memory>
STEP_INLINE void stepProgram(Memory core, QueueRing& queue, std::uint32_t pushModulus, ReturnSlot result) {
  const std::uint32_t pc = queue.take();
  core.recorder.noteFetch(pc);
  Operands op = decode(core, pc);
  evaluateA(core, op);
  evaluateB(core, op);
  execute(core, op, queue, pushModulus, result);
}

// One turn of the battle: one step of the program whose ring is `queue`,
// paid from the budget. Returns whether the battle goes on: the program still
// has a process and budget is left.
template <class Memory>
STEP_INLINE bool turn(Memory core, QueueRing& queue, std::uint32_t pushModulus, ReturnSlot result,
                      std::int32_t& budget) {
  --budget;
  stepProgram(core, queue, pushModulus, result);
  if (queue.empty()) [[unlikely]] {
    return false;
  }
  return budget != 0;
}

}  // namespace

void Core::step(int program) {
  assert(program == 0 || program == 1);
  QueueRing& ring = queue(program).ring();
  const ReturnSlot result{returnValue_, returned_};
  if (tracksWrites()) {
    stepProgram(CoreMemory<true>{memory_, coreSize_, writtenChunks_.get()}, ring, coreSize_, result);
  } else {
    stepProgram(CoreMemory<false>{memory_, coreSize_, nullptr}, ring, coreSize_, result);
  }
}

void Core::step(int program, StepRecord& record) {
  assert(program == 0 || program == 1);
  QueueRing& ring = queue(program).ring();
  const ReturnSlot result{returnValue_, returned_};
  record.writeCount = 0;
  const StepRecorder recorder{&record};
  if (tracksWrites()) {
    stepProgram(CoreMemory<true, StepRecorder>{memory_, coreSize_, writtenChunks_.get(), recorder}, ring, coreSize_,
                result);
  } else {
    stepProgram(CoreMemory<false, StepRecorder>{memory_, coreSize_, nullptr, recorder}, ring, coreSize_, result);
  }
}

BattleResult Core::runBattle(int firstMover, int programCount, std::int32_t budget) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  returned_ = false;
  returnValue_ = 0;
  std::int32_t left = 0;
  if (programCount == 2 && fieldsInRange_ && !queues_[0].empty() && !queues_[1].empty()) {
    left = tracksWrites() ? runDispatched<true>(firstMover, budget) : runDispatched<false>(firstMover, budget);
  } else if (tracksWrites()) {
    left = runTurns(CoreMemory<true>{memory_, coreSize_, writtenChunks_.get()}, firstMover, programCount, budget);
  } else {
    left = runTurns(CoreMemory<false>{memory_, coreSize_, nullptr}, firstMover, programCount, budget);
  }
  BattleResult result;
  for (int program = 0; program < programCount; ++program) {
    result.alive[static_cast<std::size_t>(program)] = !queue(program).empty();
  }
  result.returned = returned_;
  result.returnValue = returnValue_;
  result.executed = budget - left;
  return result;
}

// The turns go to each program in order. Programs cannot gain a process from
// the other, so a program whose queue is empty at the start is passed over
// for the whole run: the run is then the other program's alone, and when
// none has a process there is no turn to give. The rings and the budget are
// copied into locals, where the compiler can keep them in registers, and the
// rings stored back at the end. Returns the budget left.
template <class Memory>
std::int32_t Core::runTurns(Memory core, int firstMover, int programCount, std::int32_t budget) {
  const ReturnSlot result{returnValue_, returned_};
  const std::uint32_t modulus = core.size;
  if (programCount == 2 && !queues_[0].empty() && !queues_[1].empty()) {
    QueueRing& firstRing = queue(firstMover).ring();
    QueueRing& secondRing = queue(1 - firstMover).ring();
    QueueRing first = firstRing;
    QueueRing second = secondRing;
    while (turn(core, first, modulus, result, budget) && turn(core, second, modulus, result, budget)) {
    }
    firstRing = first;
    secondRing = second;
    return budget;
  }
  for (int program = 0; program < programCount; ++program) {
    if (!queue(program).empty()) {
      QueueRing& programRing = queue(program).ring();
      QueueRing ring = programRing;
      while (turn(core, ring, modulus, result, budget)) {
      }
      programRing = ring;
      return budget;
    }
  }
  return budget;
}
