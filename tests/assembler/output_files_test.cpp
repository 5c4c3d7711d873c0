/*
 * Compares the object and map file contents made from an assembly's words and labels with bytes
 * built by the test support helpers. The first test takes a small program from source to both
 * contents, and the second uses empty programs to look at the header alone. Contents are compared
 * as strings in memory.
 */
#include "output_files.h"

#include <gtest/gtest.h>

#include "assembler.h"
#include "support/object_file_writer.h"

namespace {

using namespace testing_support;

TEST(AssemblerOutput, ObjectAndMapFilesHoldTheWordsAndLabels) {
  // At core size 200 negative operands wrap, so -1 becomes 199 and -2 becomes 198.
  const Assembly assembly = assemble(
      "start\n"
      "loop    MOV 0, 1\n"
      "        ADD #4, -1\n"
      "back    JMP -2\n"
      "        DAT #0, #0\n",
      200);
  ASSERT_TRUE(assembly.succeeded());

  // The words of the worked listing example, at core size 200.
  const std::vector<Instruction> expected{
      word(Opcode::MOV, AddressMode::Direct, 0, AddressMode::Direct, 1, Modifier::I),
      word(Opcode::ADD, AddressMode::Immediate, 4, AddressMode::Direct, 199, Modifier::AB),
      word(Opcode::JMP, AddressMode::Direct, 198, AddressMode::Direct, 0, Modifier::B),
      word(Opcode::DAT, AddressMode::Immediate, 0, AddressMode::Immediate, 0, Modifier::F),
  };
  EXPECT_EQ(objectFileContents(assembly.words, 200), objectFileBytes(expected, 200));
  EXPECT_EQ(mapFileContents(assembly.labels, 200), mapFileBytes(200, "0\nstart\n0\nloop\n2\nback\n"));
}

TEST(AssemblerOutput, CoreSizeIsStoredLittleEndian) {
  const std::string bytes = objectFileContents({}, 33554432);
  EXPECT_EQ(bytes, fileStart(33554432));
  // 33554432 is 0x02000000. The length 4 is needed because the literal begins with a zero byte.
  EXPECT_EQ(bytes.substr(31), std::string("\x00\x00\x00\x02", 4));
  EXPECT_EQ(mapFileContents({}, 8000), mapFileBytes(8000, ""));
}

}  // namespace
