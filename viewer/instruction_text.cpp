/*
 * Turns one instruction word into text: the mnemonic, the modifier, then each operand as a mode
 * symbol and a padded signed number. instructionText joins the pieces from the lookup helpers and
 * displayValue, and printInstruction sends the result to standard output without a line end.
 */
#include "instruction_text.h"

#include <array>
#include <string_view>

#include "text_output.h"

namespace {

// Indexed by the values of Opcode, Modifier and AddressMode.
constexpr std::array<std::string_view, 15> kMnemonics = {
    "DAT", "MOV", "ADD", "SUB", "JMP", "JMZ", "JMN", "DJN",
    "CMP", "SPL", "SLT", "MOD", "DIV", "MUL", "RET",
};
constexpr std::string_view kUnknownMnemonic = "???";

// The one-letter modifiers carry a trailing space to keep three characters.
constexpr std::array<std::string_view, 8> kModifierTexts = {
    ".??", ".A ", ".B ", ".AB", ".BA", ".F ", ".X ", ".I ",
};

constexpr std::array<char, 5> kModeSymbols = {'$', '#', '@', '<', '>'};
constexpr char kUnknownModeSymbol = '?';

std::string_view mnemonic(Opcode opcode) {
  const auto value = static_cast<std::size_t>(opcode);
  return value < kMnemonics.size() ? kMnemonics[value] : kUnknownMnemonic;
}

char modeSymbol(AddressMode mode) {
  const auto value = static_cast<std::size_t>(mode);
  return value < kModeSymbols.size() ? kModeSymbols[value] : kUnknownModeSymbol;
}

}  // namespace

// Shows the upper half of the core as negative offsets: in a core of 8000, 4000 stays 4000, 4001
// becomes -3999 and 7999 becomes -1. With a core size of 0 nothing is subtracted.
std::int32_t displayValue(std::uint32_t field, std::uint32_t coreSize) {
  // field > coreSize / 2 means coreSize <= 2 * field + 1 < 2^26, so both
  // operands and their difference fit a signed 32-bit number.
  if (field > coreSize / 2) {
    return static_cast<std::int32_t>(field) - static_cast<std::int32_t>(coreSize);
  }
  return static_cast<std::int32_t>(field);
}

std::string instructionText(const Instruction& word, std::uint32_t coreSize, std::int32_t fieldWidth) {
  std::string text = "   ";
  text += mnemonic(word.opcode());
  text += kModifierTexts[static_cast<std::size_t>(word.modifier())];
  text += "  ";
  text += modeSymbol(word.aMode());
  text += ' ';
  // The minus sign counts towards fieldWidth.
  appendPadded(text, displayValue(word.aField(), coreSize), fieldWidth);
  text += ", ";
  text += modeSymbol(word.bMode());
  text += ' ';
  appendPadded(text, displayValue(word.bField(), coreSize), fieldWidth);
  return text;
}

void printInstruction(const Instruction& word, std::uint32_t coreSize, std::int32_t fieldWidth) {
  writeText(instructionText(word, coreSize, fieldWidth));
}
