/*
 * Checks how an instruction word is decoded from its stored bytes and written as a line of a
 * listing, and how names are looked up in the other direction. Words are built from raw numbers by
 * rawWord(), so that values without a name can be tested too. The tables vary one thing at a time:
 * the stored bits, the rule set, the core size that decides a field's sign, and the column width.
 */
#include "instruction_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "instruction_set.h"
#include "object_file.h"

namespace {

// A word from raw field values, including those without a name.
Instruction rawWord(std::uint32_t opcode, std::uint32_t modifier, std::uint32_t aMode, std::uint32_t aField,
                    std::uint32_t bMode, std::uint32_t bField) {
  // The casts let through numbers that match no enumerator, such as opcode 31, which must still
  // print as question marks.
  return makeInstruction(static_cast<Opcode>(opcode), static_cast<Modifier>(modifier),
                         static_cast<AddressMode>(aMode), aField, static_cast<AddressMode>(bMode), bField);
}

struct WordCase {
  const char* name;
  std::array<std::uint8_t, kRecordSize> bytes;  // the word as stored in an object file
  Instruction word;
  const char* text;  // at core size 200, width 4
};

TEST(InstructionTextTest, StoredWordsAtCoreSize200) {
  // Taken as a little-endian 64-bit number, a record holds the B-field in bits 0 to 24, the
  // A-field in 25 to 49, the B-mode in 50 to 52, the A-mode in 53 to 55, the modifier in 56 to 58
  // and the opcode in 59 to 63. A-field 198 is 1 * 128 + 70: the 70 fills the top seven bits of
  // the lower half as 0x8C, and the 1 becomes the lowest bit of the upper half.
  const WordCase cases[] = {
      {"MOV.I", {0x01, 0, 0, 0, 0, 0, 0, 0x0F}, rawWord(1, 7, 0, 0, 0, 1), "   MOV.I   $    0, $    1"},
      {"ADD.AB with B-field 199",
       {0xC7, 0, 0, 0x08, 0, 0, 0x20, 0x13},
       rawWord(2, 3, 1, 4, 0, 199),
       "   ADD.AB  #    4, $   -1"},
      {"JMP.B with A-field 198 across both halves",
       {0, 0, 0, 0x8C, 0x01, 0, 0, 0x22},
       rawWord(4, 2, 0, 198, 0, 0),
       "   JMP.B   $   -2, $    0"},
      {"DAT.F", {0, 0, 0, 0, 0, 0, 0x24, 0x05}, rawWord(0, 5, 1, 0, 1, 0), "   DAT.F   #    0, #    0"},
      {"nameless opcode, modifier and modes",
       {0, 0, 0, 0, 0, 0, 0xF4, 0xF8},
       rawWord(31, 0, 7, 0, 5, 0),
       "   ???.??  ?    0, ?    0"},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t bytes[kRecordSize];
    std::copy(c.bytes.begin(), c.bytes.end(), bytes);
    // The decoded word and the text are compared separately, so a decoding error is not mistaken
    // for a formatting one.
    EXPECT_EQ(decodeRecord(bytes), c.word);
    EXPECT_EQ(instructionText(c.word, 200, 4), c.text);
  }
}

// What each rule set names: Zunak's rules the object format's opcodes and
// modes, the '94 rules those and their own; anything else shows as '?'.
struct NamesCase {
  Rules rules;
  std::vector<std::string> mnemonics;
  // Indexed by the mode's number, 0 to 7, with '?' where the rule set has no such mode.
  std::string symbols;
};

TEST(InstructionTextTest, EveryOpcodeModifierAndModeUnderEachRuleSet) {
  const std::vector<std::string> objectFormat = {"DAT", "MOV", "ADD", "SUB", "JMP", "JMZ", "JMN", "DJN",
                                                 "CMP", "SPL", "SLT", "MOD", "DIV", "MUL", "RET"};
  std::vector<std::string> all94 = objectFormat;
  // A mnemonic's position is its opcode number, so the additions must follow the first fifteen in
  // this order: SNE is 15 and STP is 18.
  all94.insert(all94.end(), {"SNE", "NOP", "LDP", "STP"});
  const NamesCase cases[] = {{Rules::zunak, objectFormat, "$#@<>???"}, {Rules::icws94, all94, "$#@<>*{}"}};
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.rules == Rules::zunak ? "Zunak's rules" : "the '94 rules");
    // The opcode takes five bits of a stored word, so this covers each of its 32 possible values,
    // named or not.
    for (std::uint32_t opcode = 0; opcode < 32; ++opcode) {
      SCOPED_TRACE("opcode " + std::to_string(opcode));
      const std::string mnemonic = opcode < c.mnemonics.size() ? c.mnemonics[opcode] : "???";
      EXPECT_EQ(instructionText(rawWord(opcode, 5, 0, 0, 0, 0), 200, 4, c.rules),
                "   " + mnemonic + ".F   $    0, $    0");
    }

    // Indexed by the modifier's number, where 0 has no name. One-letter names are padded to two so
    // that the operands stay in their columns, and both rule sets share the same names.
    const char* const modifiers[] = {".??", ".A ", ".B ", ".AB", ".BA", ".F ", ".X ", ".I "};
    for (std::uint32_t modifier = 0; modifier < 8; ++modifier) {
      SCOPED_TRACE("modifier " + std::to_string(modifier));
      EXPECT_EQ(instructionText(rawWord(0, modifier, 0, 0, 0, 0), 200, 4, c.rules),
                std::string("   DAT") + modifiers[modifier] + "  $    0, $    0");
    }

    for (std::uint32_t mode = 0; mode < 8; ++mode) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      const std::string symbol(1, c.symbols[mode]);
      EXPECT_EQ(instructionText(rawWord(0, 5, mode, 0, 0, 0), 200, 4, c.rules),
                "   DAT.F   " + symbol + "    0, $    0");
      EXPECT_EQ(instructionText(rawWord(0, 5, 0, 0, mode, 0), 200, 4, c.rules),
                "   DAT.F   $    0, " + symbol + "    0");
    }
  }
}

// Every name reads back as its value, in any letter case; SEQ is CMP.
TEST(InstructionSetTest, NamesReadBack) {
  for (const auto& entry : instruction_set::kOpcodes) {
    std::string lower(entry.name);
    // This shift is right only for capital letters, so a name with a digit or a sign in it would
    // need another conversion.
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    EXPECT_EQ(instruction_set::opcodeNamed(entry.name), entry.opcode) << entry.name;
    EXPECT_EQ(instruction_set::opcodeNamed(lower), entry.opcode) << lower;
  }
  EXPECT_EQ(instruction_set::opcodeNamed("seq"), Opcode::CMP);
  EXPECT_EQ(instruction_set::opcodeNamed("XYZ"), std::nullopt);
  for (const auto& entry : instruction_set::kModes) {
    EXPECT_EQ(instruction_set::modeWithSymbol(entry.symbol), entry.mode) << entry.symbol;
  }
  EXPECT_EQ(instruction_set::modeWithSymbol('%'), std::nullopt);
  EXPECT_EQ(instruction_set::modifierNamed("ab"), Modifier::AB);
  EXPECT_EQ(instruction_set::modifierNamed(""), std::nullopt);
}

struct ValueCase {
  std::uint32_t field;
  std::uint32_t coreSize;
  std::int32_t shown;
};

// The cases follow one rule: a field greater than half the core size, rounded down, is shown with
// the core size subtracted once. For core size 200, 101 gives -99 and 250 gives 50. For 201 the
// half is 100, so 100 stays and 101 becomes -100. Core size 0 turns the subtraction off.
TEST(InstructionTextTest, DisplayValue) {
  const std::uint32_t largestField = layout::kFieldMask;  // 2^25 - 1
  // The two sizes near 2^26 sit on either side of the limit for the largest field, 33554431. Half
  // of 67108862 is exactly that, so it stays positive; half of 67108861 is one less, so it turns
  // negative.
  const ValueCase cases[] = {
      {0, 200, 0},
      {100, 200, 100},  // half the core size stays positive
      {101, 200, -99},
      {199, 200, -1},
      {200, 200, 200 - 200},
      {250, 200, 50},  // at or above the core size: subtracted once, not reduced
      {largestField, 200, static_cast<std::int32_t>(largestField) - 200},
      {100, 201, 100},
      {101, 201, -100},
      {0, 0, 0},  // core size 0: every field as stored
      {largestField, 0, static_cast<std::int32_t>(largestField)},
      {largestField, (1u << 26) - 2, static_cast<std::int32_t>(largestField)},
      {largestField, (1u << 26) - 3, -static_cast<std::int32_t>(largestField) + 1},
      {largestField, 0xFFFFFFFFu, static_cast<std::int32_t>(largestField)},
      {1, 1, 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + ", core size " + std::to_string(c.coreSize));
    EXPECT_EQ(displayValue(c.field, c.coreSize), c.shown);
  }
}

struct WidthCase {
  const char* name;
  Instruction word;
  std::uint32_t coreSize;
  std::int32_t fieldWidth;
  const char* text;
};

// The width is a minimum that pads on the left and never cuts digits: 30000000 at core size 200
// becomes 29999800, eight characters in a column of four. Zero and negative widths add no padding,
// unlike printf, where a negative width would pad on the right.
TEST(InstructionTextTest, FieldWidth) {
  const WidthCase cases[] = {
      {"width 6 for a five-digit core size", rawWord(1, 7, 0, 0, 0, 12344), 12345, 6,
       "   MOV.I   $      0, $     -1"},
      {"width 11, the widest the listing uses", rawWord(1, 7, 0, 5, 0, 0), 0xFFFFFFFFu, 11,
       "   MOV.I   $           5, $           0"},
      {"width 1 at core size 0", rawWord(1, 7, 0, 123, 0, 4), 0, 1, "   MOV.I   $ 123, $ 4"},
      {"longer number written whole", rawWord(1, 7, 0, 30000000, 0, 1), 200, 4,
       "   MOV.I   $ 29999800, $    1"},
      {"width 0", rawWord(1, 7, 0, 199, 0, 3), 200, 0, "   MOV.I   $ -1, $ 3"},
      {"negative width", rawWord(1, 7, 0, 199, 0, 3), 200, -5, "   MOV.I   $ -1, $ 3"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(instructionText(c.word, c.coreSize, c.fieldWidth), c.text);
  }
}

}  // namespace
