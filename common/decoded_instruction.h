#pragma once

// An instruction of the whole language that the assembler reads: the '88
// dialect of the object files and the '94 language. Programs that use only
// the first convert to object file words; the rest need the '94 rules.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "instruction.h"

// The opcodes: the first fifteen are those of the object format, with the
// values of Opcode; the ones after RET only the '94 rules run. SEQ is CMP.
enum class Opcode94 : std::uint8_t {
  DAT, MOV, ADD, SUB, JMP, JMZ, JMN, DJN, CMP, SPL, SLT, MOD, DIV, MUL, RET,
  SNE, NOP, LDP, STP,
};

// The addressing modes: the first five are those of the object format, with
// the values of AddressMode; the A-field modes only the '94 rules run.
enum class Mode94 : std::uint8_t {
  Direct,          // $
  Immediate,       // #
  Indirect,        // @ through the B-field
  PreDecrement,    // < of the B-field
  PostIncrement,   // > of the B-field
  AIndirect,       // * through the A-field
  APreDecrement,   // { of the A-field
  APostIncrement,  // } of the A-field
};

struct DecodedInstruction {
  Opcode94 opcode = Opcode94::DAT;
  Modifier modifier = Modifier::F;
  Mode94 aMode = Mode94::Direct;
  std::uint32_t aField = 0;  // a residue of the core size
  Mode94 bMode = Mode94::Direct;
  std::uint32_t bField = 0;

  friend constexpr bool operator==(const DecodedInstruction&, const DecodedInstruction&) = default;
};

namespace language {

inline constexpr std::array<std::string_view, 19> kOpcodeNames = {
    "DAT", "MOV", "ADD", "SUB", "JMP", "JMZ", "JMN", "DJN", "CMP", "SPL",
    "SLT", "MOD", "DIV", "MUL", "RET", "SNE", "NOP", "LDP", "STP",
};
inline constexpr std::array<char, 8> kModeSymbols = {'$', '#', '@', '<', '>', '*', '{', '}'};

std::string_view opcodeName(Opcode94 opcode);
char modeSymbol(Mode94 mode);

// The opcode that a source names, in any letter case; SEQ is CMP.
std::optional<Opcode94> opcodeNamed(std::string_view name);
std::optional<Mode94> modeWithSymbol(char symbol);

// True when only the '94 rules run the instruction: an opcode after RET or
// an A-field mode in either operand.
bool needs94Rules(const DecodedInstruction& instruction);

// The object file word of an instruction that does not need the '94 rules.
Instruction objectWord(const DecodedInstruction& instruction);

}  // namespace language
