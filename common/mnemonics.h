#pragma once

// The names of the opcodes, modifiers and addressing modes: the assembler
// reads them and the viewer writes them. Each table is indexed by the value of
// its enumeration (instruction.h); values past its end have no name.

#include <array>
#include <optional>
#include <string_view>

#include "instruction.h"

namespace mnemonics {

inline constexpr std::array<std::string_view, 15> kOpcodes = {
    "DAT", "MOV", "ADD", "SUB", "JMP", "JMZ", "JMN", "DJN", "CMP", "SPL", "SLT", "MOD", "DIV", "MUL", "RET",
};

// Modifier 0 has no name.
inline constexpr std::array<std::string_view, 8> kModifiers = {"", "A", "B", "AB", "BA", "F", "X", "I"};

inline constexpr std::array<char, 5> kModeSymbols = {'$', '#', '@', '<', '>'};

// The name of a value, or nothing when it has none.
std::optional<std::string_view> opcodeName(Opcode opcode);
std::optional<std::string_view> modifierName(Modifier modifier);
std::optional<char> modeSymbol(AddressMode mode);

// The value of a name as RedCode source writes it, in any letter case.
std::optional<Opcode> opcodeNamed(std::string_view name);
std::optional<Modifier> modifierNamed(std::string_view name);
std::optional<AddressMode> modeWithSymbol(char symbol);

}  // namespace mnemonics
