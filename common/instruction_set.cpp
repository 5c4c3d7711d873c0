/*
 * Translates between the numbers in an instruction word and the names in source text, using the
 * tables of instruction_set.h. Number-to-name lookups index a table after a range check, while
 * name-to-number lookups scan it in order. Both give nothing for a value they do not find, so
 * callers decide how to report or print it.
 */
#include "instruction_set.h"

#include <cctype>
#include <cstddef>

namespace instruction_set {

namespace {

constexpr std::string_view kSeq = "SEQ";

}  // namespace

bool equalsIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes above 127 from reaching toupper as negative numbers, which it does not
    // accept. Only `text` is raised, so a small letter in `name` would never match.
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) {
      return false;
    }
  }
  return true;
}

std::optional<std::string_view> opcodeName(Opcode opcode, Rules rules) {
  const auto value = static_cast<std::size_t>(opcode);
  // The count serves as a bound because a rule set names the first entries of the list. SNE is
  // number 15: Zunak's 15 opcodes end at 14, so it has a name only under the '94 rules.
  return value < opcodeCount(rules) ? std::optional(kOpcodes[value].name) : std::nullopt;
}

std::optional<std::string_view> modifierName(Modifier modifier) {
  const auto value = static_cast<std::size_t>(modifier);
  return value < kModifiers.size() && !kModifiers[value].empty() ? std::optional(kModifiers[value]) : std::nullopt;
}

std::optional<char> modeSymbol(AddressMode mode, Rules rules) {
  const auto value = static_cast<std::size_t>(mode);
  return value < modeCount(rules) ? std::optional(kModes[value].symbol) : std::nullopt;
}

Modifier defaultModifier(Opcode opcode, AddressMode aMode, AddressMode bMode) {
  const bool aImmediate = aMode == AddressMode::Immediate;
  const bool bImmediate = bMode == AddressMode::Immediate;
  // The index is not checked: `opcode` must be one of the list, though a word's five bits can hold
  // larger numbers.
  switch (kOpcodes[static_cast<std::size_t>(opcode)].modifier) {
    case DefaultModifier::alwaysF:
      return Modifier::F;
    case DefaultModifier::copy:
      // The A operand is tested first, so MOV #1, #2 takes .AB, MOV $1, #2 takes .B and MOV $1, $2
      // takes .I.
      return aImmediate ? Modifier::AB : bImmediate ? Modifier::B : Modifier::I;
    case DefaultModifier::arithmetic:
      return aImmediate ? Modifier::AB : bImmediate ? Modifier::B : Modifier::F;
    case DefaultModifier::oneField:
      return aImmediate ? Modifier::AB : Modifier::B;
    case DefaultModifier::alwaysB:
      break;
  }
  return Modifier::B;
}

std::optional<Opcode> opcodeNamed(std::string_view name) {
  // SEQ has no table entry of its own, so opcodeName turns the result back into CMP.
  if (equalsIgnoringCase(name, kSeq)) {
    return Opcode::CMP;
  }
  for (const OpcodeEntry& entry : kOpcodes) {
    if (equalsIgnoringCase(name, entry.name)) {
      return entry.opcode;
    }
  }
  return std::nullopt;
}

std::optional<Modifier> modifierNamed(std::string_view name) {
  for (std::size_t i = 0; i < kModifiers.size(); ++i) {
    // Without the test for an empty name, an empty `name` would match entry 0 and return
    // Modifier::None.
    if (!kModifiers[i].empty() && equalsIgnoringCase(name, kModifiers[i])) {
      return static_cast<Modifier>(i);
    }
  }
  return std::nullopt;
}

std::optional<AddressMode> modeWithSymbol(char symbol) {
  for (const ModeEntry& entry : kModes) {
    if (entry.symbol == symbol) {
      return entry.mode;
    }
  }
  return std::nullopt;
}

}  // namespace instruction_set
