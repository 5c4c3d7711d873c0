#pragma once

// The instruction vocabulary of both rule sets (rule_set.h): one list of the
// opcodes and one of the addressing modes, in the order of their numbers in
// a word (instruction.h), each entry with its name and the rule sets that
// name it. Both enumerations, the name tables, the counts and the replay
// page's names (which the build reads from these lists) follow from them.
//
// An entry's set is `both` for the object format's opcodes and modes, which
// Zunak's rules and the '94 rules both name, or `icws94` for those that only
// the '94 rules have. A new '94 opcode is one line here; its behaviour is
// stated in the '94 execution header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "rule_set.h"

// OPCODE(name, set, modifier), numbered from 0; `modifier` is the rule of
// its default modifier (DefaultModifier, below).
#define ZUN_OPCODES(OPCODE)                                                                     \
  OPCODE(DAT, both, alwaysF) OPCODE(MOV, both, copy) OPCODE(ADD, both, arithmetic)               \
  OPCODE(SUB, both, arithmetic) OPCODE(JMP, both, alwaysB) OPCODE(JMZ, both, alwaysB)            \
  OPCODE(JMN, both, alwaysB) OPCODE(DJN, both, alwaysB) OPCODE(CMP, both, copy)                  \
  OPCODE(SPL, both, alwaysB) OPCODE(SLT, both, oneField) OPCODE(MOD, both, arithmetic)           \
  OPCODE(DIV, both, arithmetic) OPCODE(MUL, both, arithmetic) OPCODE(RET, both, alwaysB)         \
  OPCODE(SNE, icws94, copy) OPCODE(NOP, icws94, alwaysF) OPCODE(LDP, icws94, oneField)           \
  OPCODE(STP, icws94, oneField)

// MODE(name, symbol, set), numbered from 0.
#define ZUN_MODES(MODE)                                                                                   \
  MODE(Direct, '$', both) MODE(Immediate, '#', both) MODE(Indirect, '@', both)                           \
  MODE(PreDecrement, '<', both) MODE(PostIncrement, '>', both)                                           \
  MODE(AIndirect, '*', icws94) MODE(APreDecrement, '{', icws94) MODE(APostIncrement, '}', icws94)

// `case Opcode::name:` for an opcode that only the '94 rules have, nothing
// for the others: Zunak's rules run those as DAT, and their execution header
// lists them so without naming each (ZUN_OPCODES(ZUN_CASE_IF_ICWS94_ONLY)).
#define ZUN_CASE_IF_ICWS94_ONLY(name, set, modifier) ZUN_CASE_IF_ICWS94_ONLY_##set(name)
#define ZUN_CASE_IF_ICWS94_ONLY_both(name)
#define ZUN_CASE_IF_ICWS94_ONLY_icws94(name) case Opcode::name:

enum class Opcode : std::uint8_t {
#define ZUN_OPCODE_ENUMERATOR(name, set, modifier) name,
  ZUN_OPCODES(ZUN_OPCODE_ENUMERATOR)
#undef ZUN_OPCODE_ENUMERATOR
};

enum class AddressMode : std::uint8_t {
#define ZUN_MODE_ENUMERATOR(name, symbol, set) name,
  ZUN_MODES(ZUN_MODE_ENUMERATOR)
#undef ZUN_MODE_ENUMERATOR
};

enum class Modifier : std::uint8_t {
  None = 0,
  A = 1,
  B = 2,
  AB = 3,
  BA = 4,
  F = 5,
  X = 6,
  I = 7,
};

namespace instruction_set {

// Which rule sets name an opcode or a mode.
enum class Named : std::uint8_t { both, icws94 };

// The modifier that an instruction without one takes, by its operands'
// modes: always .F; .AB with an immediate A operand, else .B with an
// immediate B operand, else .I (copy) or .F (arithmetic); .AB with an
// immediate A operand, else .B (oneField); always .B.
enum class DefaultModifier : std::uint8_t { alwaysF, copy, arithmetic, oneField, alwaysB };

struct OpcodeEntry {
  Opcode opcode;
  std::string_view name;
  Named named;
  DefaultModifier modifier;
};
struct ModeEntry {
  AddressMode mode;
  char symbol;
  Named named;
};

inline constexpr auto kOpcodes = std::to_array<OpcodeEntry>({
#define ZUN_OPCODE_ENTRY(name, set, modifier) {Opcode::name, #name, Named::set, DefaultModifier::modifier},
    ZUN_OPCODES(ZUN_OPCODE_ENTRY)
#undef ZUN_OPCODE_ENTRY
});
inline constexpr auto kModes = std::to_array<ModeEntry>({
#define ZUN_MODE_ENTRY(name, symbol, set) {AddressMode::name, symbol, Named::set},
    ZUN_MODES(ZUN_MODE_ENTRY)
#undef ZUN_MODE_ENTRY
});
// Modifier 0 has no name.
inline constexpr std::array<std::string_view, 8> kModifiers = {"", "A", "B", "AB", "BA", "F", "X", "I"};

// Whether `rules` name the entry.
constexpr bool names(Rules rules, Named named) { return rules == Rules::icws94 || named == Named::both; }

// How many opcodes and modes `rules` name: the first ones of each list.
constexpr unsigned opcodeCount(Rules rules) {
  unsigned count = 0;
  while (count < kOpcodes.size() && names(rules, kOpcodes[count].named)) ++count;
  return count;
}
constexpr unsigned modeCount(Rules rules) {
  unsigned count = 0;
  while (count < kModes.size() && names(rules, kModes[count].named)) ++count;
  return count;
}

// Whether the object format has the opcode or the mode: Zunak's rules name it.
constexpr bool inObjectFormat(Opcode opcode) {
  return static_cast<unsigned>(opcode) < opcodeCount(Rules::zunak);
}
constexpr bool inObjectFormat(AddressMode mode) { return static_cast<unsigned>(mode) < modeCount(Rules::zunak); }

// The name of a value under `rules`, or nothing when they give it none.
std::optional<std::string_view> opcodeName(Opcode opcode, Rules rules);
std::optional<std::string_view> modifierName(Modifier modifier);
std::optional<char> modeSymbol(AddressMode mode, Rules rules);

// The value of a name as RedCode source writes it, in any letter case; SEQ
// is CMP. Every name of the language, whichever rules name it.
std::optional<Opcode> opcodeNamed(std::string_view name);
std::optional<Modifier> modifierNamed(std::string_view name);
std::optional<AddressMode> modeWithSymbol(char symbol);

// The modifier of an instruction of `opcode` written without one.
Modifier defaultModifier(Opcode opcode, AddressMode aMode, AddressMode bMode);

// Whether `text` is `name` in any letter case; `name` is in capitals.
bool equalsIgnoringCase(std::string_view text, std::string_view name);

namespace checks {
constexpr bool numberedInOrder() {
  for (std::size_t i = 0; i < kOpcodes.size(); ++i) {
    if (static_cast<std::size_t>(kOpcodes[i].opcode) != i) return false;
  }
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (static_cast<std::size_t>(kModes[i].mode) != i) return false;
  }
  return true;
}
// The object format's entries come first, so that a count names them.
constexpr bool objectFormatFirst() {
  for (std::size_t i = opcodeCount(Rules::zunak); i < kOpcodes.size(); ++i) {
    if (kOpcodes[i].named == Named::both) return false;
  }
  for (std::size_t i = modeCount(Rules::zunak); i < kModes.size(); ++i) {
    if (kModes[i].named == Named::both) return false;
  }
  return true;
}
}  // namespace checks
static_assert(checks::numberedInOrder() && checks::objectFormatFirst());
// A word holds an opcode in 5 bits and each mode in 3 (instruction.h).
static_assert(kOpcodes.size() <= 32 && kModes.size() <= 8);
static_assert(opcodeCount(Rules::icws94) == kOpcodes.size() && modeCount(Rules::icws94) == kModes.size());

}  // namespace instruction_set
