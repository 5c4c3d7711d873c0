// The words a recorded step reads and writes, under both rule sets: the
// instruction's own word, each operand's pointer word and target word, each
// read listed once in the order of its first read.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core.h"

namespace {

using enum Opcode;
using M = AddressMode;

constexpr std::uint32_t kSize = 100;

Instruction w(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
              std::uint32_t bField) {
  return makeInstruction(opcode, modifier, aMode, aField % kSize, bMode, bField % kSize);
}
Instruction dat(std::uint32_t a, std::uint32_t b) { return w(DAT, Modifier::F, M::Direct, a, M::Direct, b); }

struct Word {
  std::uint32_t address;
  Instruction word;
};

struct ReadsCase {
  const char* name;
  Rules rules;
  std::vector<Word> words;  // in a cleared core; the step runs the word at 10
  std::vector<std::uint32_t> reads;
  std::vector<std::uint32_t> writes;
};

const ReadsCase kCases[] = {
    {"'94: DAT reads only its own word", Rules::icws94, {{10, dat(0, 0)}}, {10}, {}},
    {"'94: MOV.I through an A post-increment reads the pointer once and both targets", Rules::icws94,
     {{10, w(MOV, Modifier::I, M::Direct, 1, M::APostIncrement, 2)}, {12, dat(3, 0)}}, {10, 11, 12, 15}, {12, 15}},
    {"'94: a direct B target is read even when only written", Rules::icws94,
     {{10, w(MOV, Modifier::I, M::Direct, 1, M::Direct, 2)}}, {10, 11, 12}, {12}},
    {"Zunak: ADD.AB reads the word it changes", Rules::zunak,
     {{10, w(ADD, Modifier::AB, M::Immediate, 4, M::Direct, kSize - 1)}}, {10, 9}, {9}},
    {"Zunak: the bomb is read as MOV's source and as its B pointer", Rules::zunak,
     {{10, w(MOV, Modifier::I, M::Direct, kSize - 2, M::Indirect, kSize - 2)}, {8, dat(0, 4)}}, {10, 8, 12}, {12}},
    {"Zunak: a pre-decrement reads its pointer, then the target", Rules::zunak,
     {{10, w(MOV, Modifier::I, M::Direct, 1, M::PreDecrement, 2)}, {12, dat(0, 3)}}, {10, 11, 12, 14}, {12, 14}},
};

TEST(StepReadsTest, RecordsEveryWordReadOnceAndEveryWrite) {
  for (const ReadsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Core> core = Core::create(kSize, c.rules, 8);
    ASSERT_NE(core, nullptr);
    for (const Word& word : c.words) {
      core->setWord(word.address, word.word);
    }
    core->queue(0).push(10);
    StepRecord record;
    record.readCount = 3;  // left over from an earlier step: the step starts afresh
    core->step(0, record);
    EXPECT_EQ(record.pc, 10U);
    EXPECT_EQ(std::vector<std::uint32_t>(record.reads.begin(), record.reads.begin() + record.readCount), c.reads);
    EXPECT_EQ(std::vector<std::uint32_t>(record.writes.begin(), record.writes.begin() + record.writeCount), c.writes);
  }
}

}  // namespace
