#include "word_text.h"

#include "decoded_instruction.h"
#include "instruction_text.h"
#include "mnemonics.h"

namespace {

// The name of an opcode, a modifier or a mode that only the '94 rules have,
// put over the question marks of the listing's form.
void name94(std::string& text, std::size_t at, std::string_view name) { text.replace(at, name.size(), name); }

}  // namespace

std::string wordText(const Instruction& word, std::uint32_t coreSize, bool rules94) {
  const std::int32_t width = fieldWidthFor(coreSize);
  std::string text = instructionText(word, coreSize, width).substr(3);
  if (!rules94) {
    return text;
  }
  const auto opcode = static_cast<std::size_t>(word.opcode());
  if (!mnemonics::opcodeName(word.opcode()) && opcode < language::kOpcodeNames.size()) {
    name94(text, 0, language::kOpcodeNames[opcode]);
  }
  // "OPC.MM  A AAAA, B BBBB": the A-mode after the opcode, modifier and two
  // spaces; the B-mode after the A-field and ", ".
  const std::size_t aMode = 3 + 3 + 2;
  const std::size_t bMode = text.find(", ", aMode) + 2;
  const auto aValue = static_cast<std::size_t>(word.aMode());
  const auto bValue = static_cast<std::size_t>(word.bMode());
  if (aValue < language::kModeSymbols.size()) {
    text[aMode] = language::kModeSymbols[aValue];
  }
  if (bValue < language::kModeSymbols.size()) {
    text[bMode] = language::kModeSymbols[bValue];
  }
  return text;
}
