/*
 * Formats an instruction word as one fixed-column piece of text. appendInstructionText takes the
 * fields from the word, looks up their names under the given rules and passes both numbers through
 * displayValue before padding them. instructionText wraps it for callers without a buffer.
 */
#include "instruction_text.h"

#include <string_view>

#include "instruction_set.h"
#include "text_output.h"

namespace {

constexpr std::string_view kUnknownMnemonic = "???";
constexpr std::string_view kUnknownModifier = "??";
constexpr char kUnknownModeSymbol = '?';

// A dot and the name, padded to two characters so that every modifier text
// is three characters long.
void appendModifier(std::string& out, Modifier modifier) {
  // The placeholder is two characters long, so it needs no padding and keeps the columns aligned.
  const std::string_view name = instruction_set::modifierName(modifier).value_or(kUnknownModifier);
  out += '.';
  out += name;
  if (name.size() == 1) {
    out += ' ';
  }
}

}  // namespace

// With a core size of 200, field 100 stays 100, 101 becomes -99 and 199 becomes -1.
std::int32_t displayValue(std::uint32_t field, std::uint32_t coreSize) {
  // field > coreSize / 2 means coreSize <= 2 * field + 1 < 2^26, so both
  // operands and their difference fit a signed 32-bit number.
  if (field > coreSize / 2) {
    return static_cast<std::int32_t>(field) - static_cast<std::int32_t>(coreSize);
  }
  return static_cast<std::int32_t>(field);
}

// A core size of 8000 has four digits and gives 5; a core size of 0 skips the loop and gives 1.
std::int32_t fieldWidthFor(std::uint32_t coreSize) {
  std::int32_t digits = 0;
  for (; coreSize != 0; coreSize /= 10) {
    ++digits;
  }
  return digits + 1;
}

// Adds to what `out` already holds and writes no line end, so a caller can put an address before
// it and labels after it.
void appendInstructionText(std::string& out, const Instruction& word, std::uint32_t coreSize,
                           std::int32_t fieldWidth, Rules rules) {
  out += "   ";
  out += instruction_set::opcodeName(word.opcode(), rules).value_or(kUnknownMnemonic);
  appendModifier(out, word.modifier());
  out += "  ";
  out += instruction_set::modeSymbol(word.aMode(), rules).value_or(kUnknownModeSymbol);
  out += ' ';
  appendPadded(out, displayValue(word.aField(), coreSize), fieldWidth);
  out += ", ";
  out += instruction_set::modeSymbol(word.bMode(), rules).value_or(kUnknownModeSymbol);
  out += ' ';
  appendPadded(out, displayValue(word.bField(), coreSize), fieldWidth);
}

std::string instructionText(const Instruction& word, std::uint32_t coreSize, std::int32_t fieldWidth, Rules rules) {
  std::string text;
  appendInstructionText(text, word, coreSize, fieldWidth, rules);
  return text;
}
