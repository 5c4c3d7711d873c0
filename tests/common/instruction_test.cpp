/*
 * Checks the packing of an instruction into two 32-bit halves. A table of known words is decoded
 * field by field and then rebuilt with makeInstruction, so reading and building must agree on the
 * layout. The setter tests start from several bit patterns and confirm that writing one field
 * leaves its neighbours unchanged, which matters because the A-field lies across both halves.
 */
#include "instruction.h"

#include <gtest/gtest.h>

namespace {

struct DecodeCase {
  const char* name;
  std::uint32_t low;
  std::uint32_t high;
  unsigned opcode, modifier, aMode, bMode;
  std::uint32_t aField, bField;
};

// In the low half, bits 0-24 hold the B-field and bits 25-31 the low seven bits of the A-field. In
// the high half, bits 0-17 hold the rest of the A-field, 18-20 the B-mode, 21-23 the A-mode, 24-26
// the modifier and 27-31 the opcode. A-field 198 is 128 + 70: 70 << 25 gives 0x8C000000 and the 1
// goes to the high half.
constexpr DecodeCase kDecodeCases[] = {
    {"empty instruction", 0x00000000, 0x05000000, 0, 5, 0, 0, 0, 0},
    {"all zero", 0x00000000, 0x00000000, 0, 0, 0, 0, 0, 0},
    {"all ones", 0xFFFFFFFF, 0xFFFFFFFF, 31, 7, 7, 7, 0x1FFFFFF, 0x1FFFFFF},
    {"MOV.I $0, $1", 0x00000001, 0x0F000000, 1, 7, 0, 0, 0, 1},
    {"ADD.AB #4, $-1 (core 200)", 0x080000C7, 0x13200000, 2, 3, 1, 0, 4, 199},
    {"JMP.B $-2 straddling A-field 198", 0x8C000000, 0x22000001, 4, 2, 0, 0, 198, 0},
    {"DAT.F #0, #0", 0x00000000, 0x05240000, 0, 5, 1, 1, 0, 0},
    {"unnamed opcode, modifier and modes", 0x00000000, 0xF8F40000, 31, 0, 7, 5, 0, 0},
    {"A-field 199: low bits 71, high bits 1", 71u << 25, 0x00000001, 0, 0, 0, 0, 199, 0},
    {"largest A-field", 0xFE000000, 0x0003FFFF, 0, 0, 0, 0, 0x1FFFFFF, 0},
    {"largest B-field", 0x01FFFFFF, 0x00000000, 0, 0, 0, 0, 0, 0x1FFFFFF},
};

TEST(InstructionTest, DecodesEveryField) {
  for (const DecodeCase& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    const Instruction w{c.low, c.high};
    EXPECT_EQ(static_cast<unsigned>(w.opcode()), c.opcode);
    EXPECT_EQ(static_cast<unsigned>(w.modifier()), c.modifier);
    EXPECT_EQ(static_cast<unsigned>(w.aMode()), c.aMode);
    EXPECT_EQ(static_cast<unsigned>(w.bMode()), c.bMode);
    EXPECT_EQ(w.aField(), c.aField);
    EXPECT_EQ(w.bField(), c.bField);
    // Building the word from its fields gives back the same bits.
    const Instruction built =
        makeInstruction(static_cast<Opcode>(c.opcode), static_cast<Modifier>(c.modifier),
                        static_cast<AddressMode>(c.aMode), c.aField, static_cast<AddressMode>(c.bMode), c.bField);
    EXPECT_EQ(built, w);
  }
}

// Field values spread over the 25 bits, including the ends.
constexpr std::uint32_t kFieldValues[] = {0, 1, 2, 71, 127, 128, 199, 0x12345, 0xFFFFFF, 0x1000000, 0x1FFFFFE, 0x1FFFFFF};

TEST(InstructionTest, SetBFieldLeavesEveryOtherBitAlone) {
  // Zeros reveal bits set by mistake, ones reveal bits cleared by mistake. The last pattern fills
  // just the seven A-field bits that adjoin the B-field.
  for (const Instruction start : {Instruction{0, 0}, Instruction{0xFFFFFFFF, 0xFFFFFFFF},
                                  Instruction{0xA5A5A5A5, 0x5A5A5A5A}, Instruction{127u << 25, 0}}) {
    for (std::uint32_t v : kFieldValues) {
      SCOPED_TRACE(::testing::Message() << std::hex << start.low << ":" << start.high << " <- " << v);
      Instruction w = start;
      w.setBField(v);
      EXPECT_EQ(w.bField(), v);
      EXPECT_EQ(w.aField(), start.aField());
      EXPECT_EQ(w.high, start.high);
      // This mask covers the A-field's seven bits in the low half.
      EXPECT_EQ(w.low & 0xFE000000u, start.low & 0xFE000000u);
    }
  }
}

TEST(InstructionTest, SetAFieldLeavesEveryOtherBitAlone) {
  for (const Instruction start : {Instruction{0, 0}, Instruction{0xFFFFFFFF, 0xFFFFFFFF},
                                  Instruction{0xA5A5A5A5, 0x5A5A5A5A}}) {
    for (std::uint32_t v : kFieldValues) {
      SCOPED_TRACE(::testing::Message() << std::hex << start.low << ":" << start.high << " <- " << v);
      Instruction w = start;
      w.setAField(v);
      EXPECT_EQ(w.aField(), v);
      EXPECT_EQ(w.bField(), start.bField());
      EXPECT_EQ(w.opcode(), start.opcode());
      EXPECT_EQ(w.modifier(), start.modifier());
      EXPECT_EQ(w.aMode(), start.aMode());
      EXPECT_EQ(w.bMode(), start.bMode());
      // The top 14 bits are opcode, modifier and both modes (5 + 3 + 3 + 3); the 18 below them
      // belong to the A-field and may change.
      EXPECT_EQ(w.high & 0xFFFC0000u, start.high & 0xFFFC0000u);
    }
  }
}

}  // namespace
