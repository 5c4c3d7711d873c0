/*
 * Translates names and symbols to enum values and back by their position in the header's tables,
 * so each enumerator must equal the index of its entry.
 */
#include "decoded_instruction.h"

#include <cctype>
#include <cstddef>

namespace language {

namespace {

constexpr std::string_view kSeq = "SEQ";

bool equalsIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only text is raised to upper case, so name must already be in it. The cast keeps negative
    // chars from toupper, where they are undefined.
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view opcodeName(Opcode94 opcode) { return kOpcodeNames[static_cast<std::size_t>(opcode)]; }

char modeSymbol(Mode94 mode) { return kModeSymbols[static_cast<std::size_t>(mode)]; }

std::optional<Opcode94> opcodeNamed(std::string_view name) {
  // SEQ has no table entry, so it is matched here; opcodeName later gives "CMP" for it.
  if (equalsIgnoringCase(name, kSeq)) return Opcode94::CMP;
  for (std::size_t i = 0; i < kOpcodeNames.size(); ++i) {
    if (equalsIgnoringCase(name, kOpcodeNames[i])) return static_cast<Opcode94>(i);
  }
  return std::nullopt;
}

std::optional<Mode94> modeWithSymbol(char symbol) {
  for (std::size_t i = 0; i < kModeSymbols.size(); ++i) {
    if (kModeSymbols[i] == symbol) return static_cast<Mode94>(i);
  }
  return std::nullopt;
}

bool needs94Rules(const DecodedInstruction& instruction) {
  // Relies on declaration order: SNE (15) lies above RET (14), and AIndirect (5) above
  // PostIncrement (4).
  return instruction.opcode > Opcode94::RET || instruction.aMode > Mode94::PostIncrement ||
         instruction.bMode > Mode94::PostIncrement;
}

Instruction objectWord(const DecodedInstruction& instruction) {
  // The casts keep the number, which has a name in the object format only while needs94Rules is
  // false.
  return makeInstruction(static_cast<Opcode>(instruction.opcode), instruction.modifier,
                         static_cast<AddressMode>(instruction.aMode), instruction.aField,
                         static_cast<AddressMode>(instruction.bMode), instruction.bField);
}

}  // namespace language
