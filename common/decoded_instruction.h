#pragma once

// An instruction of the whole language that the assembler reads, by its
// parts: the object format's opcodes and modes (Zunak's rules) and those
// that only the '94 rules have (instruction_set.h). Programs that use only
// the first run under either rule set.

#include <cstdint>

#include "instruction.h"

struct DecodedInstruction {
  Opcode opcode = Opcode::DAT;
  Modifier modifier = Modifier::F;
  AddressMode aMode = AddressMode::Direct;
  std::uint32_t aField = 0;  // a residue of the core size
  AddressMode bMode = AddressMode::Direct;
  std::uint32_t bField = 0;

  // The core word of the instruction.
  Instruction word() const { return makeInstruction(opcode, modifier, aMode, aField, bMode, bField); }

  friend constexpr bool operator==(const DecodedInstruction&, const DecodedInstruction&) = default;
};

// True when only the '94 rules run the instruction: an opcode or a mode of
// either operand that the object format does not have.
inline bool needs94Rules(const DecodedInstruction& instruction) {
  return !instruction_set::inObjectFormat(instruction.opcode) || !instruction_set::inObjectFormat(instruction.aMode) ||
         !instruction_set::inObjectFormat(instruction.bMode);
}
