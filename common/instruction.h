#pragma once

#include <cstdint>
#include <type_traits>

#include "instruction_set.h"

// One core word: 64 bits held as two 32-bit halves. Read as the number
// W = high * 2^32 + low, the fields are
//
//    63     59 58  56 55  53 52  50 49                25 24                 0
//   +---------+------+------+------+--------------------+--------------------+
//   | opcode  | mod. |A-mode|B-mode|      A-field       |      B-field       |
//   +---------+------+------+------+--------------------+--------------------+
//
// so in the halves:
//   high: 31-27 opcode | 26-24 modifier | 23-21 A-mode | 20-18 B-mode | 17-0 A-field bits 24-7
//   low:  31-25 A-field bits 6-0 | 24-0 B-field
//
// The A-field straddles the two halves. Every bit pattern is a valid word:
// values without a name are carried unchanged. The opcodes, modifiers and
// modes are those of instruction_set.h.

namespace layout {
inline constexpr std::uint32_t kFieldBits = 25;
inline constexpr std::uint32_t kFieldMask = (1u << kFieldBits) - 1;  // 0x1FFFFFF
inline constexpr std::uint32_t kFieldLimit = 1u << kFieldBits;       // 2^25

inline constexpr std::uint32_t kBFieldMask = kFieldMask;              // in low
inline constexpr std::uint32_t kALowShift = 25;                       // in low
inline constexpr std::uint32_t kALowBits = 32 - kALowShift;           // 7
inline constexpr std::uint32_t kAHighMask = (1u << (kFieldBits - kALowBits)) - 1;  // 0x3FFFF, in high

inline constexpr std::uint32_t kBModeShift = 18;
inline constexpr std::uint32_t kAModeShift = 21;
inline constexpr std::uint32_t kModifierShift = 24;
inline constexpr std::uint32_t kOpcodeShift = 27;
inline constexpr std::uint32_t kThreeBitMask = 7;
}  // namespace layout

struct Instruction {
  std::uint32_t low = 0;
  std::uint32_t high = 0;

  constexpr Opcode opcode() const { return static_cast<Opcode>(high >> layout::kOpcodeShift); }
  constexpr Modifier modifier() const {
    return static_cast<Modifier>((high >> layout::kModifierShift) & layout::kThreeBitMask);
  }
  constexpr AddressMode aMode() const {
    return static_cast<AddressMode>((high >> layout::kAModeShift) & layout::kThreeBitMask);
  }
  constexpr AddressMode bMode() const {
    return static_cast<AddressMode>((high >> layout::kBModeShift) & layout::kThreeBitMask);
  }
  constexpr std::uint32_t aField() const {
    return (low >> layout::kALowShift) | ((high & layout::kAHighMask) << layout::kALowBits);
  }
  constexpr std::uint32_t bField() const { return low & layout::kBFieldMask; }

  // Both setters need value < 2^25 and leave every other bit of the word alone.
  constexpr void setBField(std::uint32_t value) { low = (low & ~layout::kBFieldMask) | value; }
  constexpr void setAField(std::uint32_t value) {
    low = (low & layout::kBFieldMask) | (value << layout::kALowShift);
    high = (high & ~layout::kAHighMask) | (value >> layout::kALowBits);
  }

  friend constexpr bool operator==(const Instruction&, const Instruction&) = default;
};

static_assert(sizeof(Instruction) == 8);
static_assert(std::is_trivially_copyable_v<Instruction>);
static_assert(std::is_standard_layout_v<Instruction>);

// Builds a word from its fields; each field is truncated to its width.
constexpr Instruction makeInstruction(Opcode opcode, Modifier modifier, AddressMode aMode,
                                      std::uint32_t aField, AddressMode bMode,
                                      std::uint32_t bField) {
  Instruction word;
  word.high = (static_cast<std::uint32_t>(opcode) << layout::kOpcodeShift) |
              ((static_cast<std::uint32_t>(modifier) & layout::kThreeBitMask)
               << layout::kModifierShift) |
              ((static_cast<std::uint32_t>(aMode) & layout::kThreeBitMask) << layout::kAModeShift) |
              ((static_cast<std::uint32_t>(bMode) & layout::kThreeBitMask) << layout::kBModeShift);
  word.setAField(aField & layout::kFieldMask);
  word.setBField(bField & layout::kFieldMask);
  return word;
}

// The word that fills a cleared core: DAT.F $0, $0.
inline constexpr Instruction kEmptyInstruction{0x00000000u, 0x05000000u};
static_assert(kEmptyInstruction ==
              makeInstruction(Opcode::DAT, Modifier::F, AddressMode::Direct, 0, AddressMode::Direct, 0));
