/*
 * Translates opcodes, modifiers and addressing modes to and from their source spelling through the
 * header's tables. Value to name is a bounds-checked index; name to value is a linear search whose
 * position is cast back to the enumeration. Either way, no match gives nullopt.
 */
#include "mnemonics.h"

#include <cctype>
#include <cstddef>

namespace mnemonics {

namespace {

// Folds only `text`, so `name` must already be upper case: "mov" matches "MOV", but a lower-case
// table entry could never match.
bool equalsIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters because std::toupper is undefined for negative char values other than EOF.
    if (std::toupper(static_cast<unsigned char>(text[i])) != name[i]) {
      return false;
    }
  }
  return true;
}

// The index of `text` in `names`; an empty name never matches.
template <std::size_t N>
std::optional<std::size_t> indexOf(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    // Without the empty test, an empty `text` would match kModifiers[0] and pass as modifier 0.
    if (!names[i].empty() && equalsIgnoringCase(text, names[i])) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> opcodeName(Opcode opcode) {
  const auto value = static_cast<std::size_t>(opcode);
  return value < kOpcodes.size() ? std::optional(kOpcodes[value]) : std::nullopt;
}

std::optional<std::string_view> modifierName(Modifier modifier) {
  const auto value = static_cast<std::size_t>(modifier);
  return value < kModifiers.size() && !kModifiers[value].empty() ? std::optional(kModifiers[value]) : std::nullopt;
}

std::optional<char> modeSymbol(AddressMode mode) {
  const auto value = static_cast<std::size_t>(mode);
  return value < kModeSymbols.size() ? std::optional(kModeSymbols[value]) : std::nullopt;
}

std::optional<Opcode> opcodeNamed(std::string_view name) {
  const auto index = indexOf(kOpcodes, name);
  return index ? std::optional(static_cast<Opcode>(*index)) : std::nullopt;
}

std::optional<Modifier> modifierNamed(std::string_view name) {
  const auto index = indexOf(kModifiers, name);
  return index ? std::optional(static_cast<Modifier>(*index)) : std::nullopt;
}

std::optional<AddressMode> modeWithSymbol(char symbol) {
  for (std::size_t i = 0; i < kModeSymbols.size(); ++i) {
    if (kModeSymbols[i] == symbol) {
      return static_cast<AddressMode>(i);
    }
  }
  return std::nullopt;
}

}  // namespace mnemonics
