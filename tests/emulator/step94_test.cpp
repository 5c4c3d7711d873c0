// One step under the '94 rules, per opcode, modifier and addressing mode: a
// small core with a few words set, one instruction executed, then the whole
// core, the queue and the P-space compared with what the rules leave. Every
// case runs through the plain step and through the handler of the '94
// battle loop.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "core.h"
#include "engine_test_support.h"
#include "step_paths.h"

namespace {

using engine_test::expectStepped;
using engine_test::Placed;
using engine_test::setUpStep;
using engine_test::kStepPaths;
using engine_test::StepPath;
using engine_test::stepPathName;
using engine_test::stepThrough;
using enum Opcode;
using M = AddressMode;

// Fields and addresses live in 0 to 99, so 99 serves as -1. The expected values in the table
// depend on this size: SUB.AB takes 9 from 8 and leaves 99, and MUL.B makes 30 * 8 = 240 into 40.
constexpr std::uint32_t kSize = 100;

// Reduces both fields below the core size, so that a word written here can be compared directly
// with one the core holds after its own wrapping.
Instruction w(Opcode opcode, Modifier modifier, AddressMode aMode, std::uint32_t aField, AddressMode bMode,
              std::uint32_t bField) {
  return makeInstruction(opcode, modifier, aMode, aField % kSize, bMode, bField % kSize);
}
// The plain word for cases where only the fields matter. dat(0, 0) is also what a cleared core
// holds: the LDP of cell 0 loads 1 into word 12, which the case never sets, and expects dat(0, 1)
// there.
Instruction dat(std::uint32_t a, std::uint32_t b) { return w(DAT, Modifier::F, M::Direct, a, M::Direct, b); }


// A P-space cell by number. Index 0 means the separate result word, not a slot of the array. The
// other indices go into the array unchecked, so they must be below kPSpaceSize.
struct Cell {
  std::uint32_t index;
  std::uint32_t value;
};

// Filled by position, with the members that have defaults at the end, so most cases stop after the
// result queue. A case that sets maxProcesses must first give two empty lists for the P-space, as
// the full SPL queues do with {}, {}, 2. A new member put before the last one would shift those
// values.
struct Step94Case {
  const char* name;
  std::vector<Placed> before;        // words set in a cleared core
  // The first entry is taken off and executed, and its successors join at the back. A second entry
  // such as 30 therefore shows both the order and that a death leaves the other processes alone:
  // SPL turns {10, 30} into {30, 11, 15}, while a dying DAT or DIV turns it into {30}.
  std::vector<std::uint32_t> queue;  // waiting entries, the first is the pc
  // An empty list says that the core ends as it began, not that nothing was written. In DJN.A }0,
  // #1 the increment raises the A-field at 10 from 0 to 1 and the DJN lowers it back to 0. The
  // jump is still taken, because the test uses the fetched 0, and 0 - 1 wraps to 99.
  std::vector<Placed> after;         // the words that differ after the step
  // Empty when the last process died. Addresses wrap here too: the SLT at 99 finds 3 < 4 and skips
  // to 99 + 2 = 101, which is 1.
  std::vector<std::uint32_t> result;  // the queue after the step
  // Cells not listed start at 0. STP.AB >0, #0 sets cell 1 to 7 as a witness: the increment raises
  // the B-field at pc from 0 to 1, but the index is the fetched 0, so the store goes to cell 0 and
  // the 7 must survive.
  std::vector<Cell> pSpaceBefore = {};  // P-space cells set before (index 0 is the result cell)
  // Cells not listed must keep their values. In STP.B <0, #5 the decrement leaves 4 in the
  // B-field, which sends the A operand to 10 + 4 = 14, where 33 is read; the store still goes to
  // cell 5, the index as fetched.
  std::vector<Cell> pSpaceAfter = {};   // cells that differ after
  // The default is above the longest queue in the table, which has three entries, so the limit
  // acts only in the cases that set it to 2.
  std::uint32_t maxProcesses = 8;
};

// Around pc 10: the A-side word at 11, the B-side word at 12.
const Step94Case kCases[] = {
    // MOV with each modifier; the target keeps its modes.
    {"MOV.I copies the whole word", {{10, w(MOV, Modifier::I, M::Direct, 1, M::Direct, 2)}, {11, w(JMP, Modifier::B, M::Immediate, 3, M::AIndirect, 4)}}, {10},
     {{12, w(JMP, Modifier::B, M::Immediate, 3, M::AIndirect, 4)}}, {11}},
    {"MOV.A", {{10, w(MOV, Modifier::A, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, w(DAT, Modifier::F, M::Immediate, 7, M::Immediate, 8)}}, {10},
     {{12, w(DAT, Modifier::F, M::Immediate, 5, M::Immediate, 8)}}, {11}},
    {"MOV.B", {{10, w(MOV, Modifier::B, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(7, 6)}}, {11}},
    {"MOV.AB", {{10, w(MOV, Modifier::AB, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(7, 5)}}, {11}},
    {"MOV.BA", {{10, w(MOV, Modifier::BA, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(6, 8)}}, {11}},
    {"MOV.F", {{10, w(MOV, Modifier::F, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, w(SPL, Modifier::B, M::Direct, 7, M::Direct, 8)}}, {10},
     {{12, w(SPL, Modifier::B, M::Direct, 5, M::Direct, 6)}}, {11}},
    {"MOV.X", {{10, w(MOV, Modifier::X, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(6, 5)}}, {11}},
    {"MOV.AB # moves the immediate value", {{10, w(MOV, Modifier::AB, M::Immediate, 7, M::Direct, 2)}, {12, dat(1, 2)}}, {10},
     {{12, dat(1, 7)}}, {11}},

    // Arithmetic: the B copy's fields with the A copy's, written into the B target.
    {"ADD.AB #", {{10, w(ADD, Modifier::AB, M::Immediate, 3, M::Direct, 2)}, {12, dat(7, 8)}}, {10},
     {{12, dat(7, 11)}}, {11}},
    {"ADD.F", {{10, w(ADD, Modifier::F, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(12, 14)}}, {11}},
    {"ADD.X", {{10, w(ADD, Modifier::X, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(13, 13)}}, {11}},
    {"ADD.I acts as ADD.F and wraps", {{10, w(ADD, Modifier::I, M::Direct, 1, M::Direct, 2)}, {11, dat(95, 99)}, {12, dat(7, 8)}}, {10},
     {{12, dat(2, 7)}}, {11}},
    {"SUB.AB # below zero wraps", {{10, w(SUB, Modifier::AB, M::Immediate, 9, M::Direct, 2)}, {12, dat(7, 8)}}, {10},
     {{12, dat(7, 99)}}, {11}},
    {"SUB.BA", {{10, w(SUB, Modifier::BA, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 8)}}, {10},
     {{12, dat(1, 8)}}, {11}},
    {"MUL.B reduces the product", {{10, w(MUL, Modifier::B, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 30)}, {12, dat(7, 8)}}, {10},
     {{12, dat(7, 40)}}, {11}},
    {"DIV.A", {{10, w(DIV, Modifier::A, M::Direct, 1, M::Direct, 2)}, {11, dat(2, 0)}, {12, dat(7, 8)}}, {10},
     {{12, dat(3, 8)}}, {11}},
    {"DIV.F by a zero B divides the A-field and ends the process", {{10, w(DIV, Modifier::F, M::Direct, 1, M::Direct, 2)}, {11, dat(2, 0)}, {12, dat(7, 8)}}, {10, 30},
     {{12, dat(3, 8)}}, {30}},
    {"DIV.B by zero ends the process and writes nothing", {{10, w(DIV, Modifier::B, M::Direct, 1, M::Direct, 2)}, {11, dat(2, 0)}, {12, dat(7, 8)}}, {10},
     {}, {}},
    {"MOD.X", {{10, w(MOD, Modifier::X, M::Direct, 1, M::Direct, 2)}, {11, dat(3, 5)}, {12, dat(7, 8)}}, {10},
     {{12, dat(2, 2)}}, {11}},

    // Jumps and tests read the B copy.
    {"JMP goes to the A address", {{10, w(JMP, Modifier::B, M::Direct, 5, M::Direct, 0)}}, {10}, {}, {15}},
    {"JMZ.A tests the A-field", {{10, w(JMZ, Modifier::A, M::Direct, 5, M::Direct, 1)}, {11, dat(0, 3)}}, {10}, {}, {15}},
    {"JMZ.B tests the B-field", {{10, w(JMZ, Modifier::B, M::Direct, 5, M::Direct, 1)}, {11, dat(0, 3)}}, {10}, {}, {11}},
    {"JMZ.F needs both fields zero", {{10, w(JMZ, Modifier::F, M::Direct, 5, M::Direct, 1)}, {11, dat(0, 3)}}, {10}, {}, {11}},
    {"JMN.F jumps when either is not zero", {{10, w(JMN, Modifier::F, M::Direct, 5, M::Direct, 1)}, {11, dat(0, 3)}}, {10}, {}, {15}},
    {"JMN.BA tests the A-field", {{10, w(JMN, Modifier::BA, M::Direct, 5, M::Direct, 1)}, {11, dat(0, 3)}}, {10}, {}, {11}},
    {"DJN.A lowers the A-field to zero and falls through", {{10, w(DJN, Modifier::A, M::Direct, 5, M::Direct, 1)}, {11, dat(1, 9)}}, {10},
     {{11, dat(0, 9)}}, {11}},
    {"DJN.F lowers both and jumps when one is not zero", {{10, w(DJN, Modifier::F, M::Direct, 5, M::Direct, 1)}, {11, dat(1, 2)}}, {10},
     {{11, dat(0, 1)}}, {15}},
    {"DJN.B of 0 wraps and jumps", {{10, w(DJN, Modifier::B, M::Direct, 5, M::Direct, 1)}, {11, dat(4, 0)}}, {10},
     {{11, dat(4, 99)}}, {15}},

    // Comparisons skip the next instruction.
    {"SEQ.I of equal words skips", {{10, w(CMP, Modifier::I, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(5, 6)}}, {10}, {}, {12}},
    {"SEQ.I sees a differing modifier", {{10, w(CMP, Modifier::I, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, w(DAT, Modifier::X, M::Direct, 5, M::Direct, 6)}}, {10}, {}, {11}},
    {"SEQ.F compares only the fields", {{10, w(CMP, Modifier::F, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, w(MOV, Modifier::X, M::Immediate, 5, M::Direct, 6)}}, {10}, {}, {12}},
    {"SEQ.X crosses the fields", {{10, w(CMP, Modifier::X, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(6, 5)}}, {10}, {}, {12}},
    {"SNE.AB", {{10, w(SNE, Modifier::AB, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 5)}}, {10}, {}, {11}},
    {"SNE.B skips on a difference", {{10, w(SNE, Modifier::B, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 5)}}, {10}, {}, {12}},
    {"SLT.A", {{10, w(SLT, Modifier::A, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 1)}}, {10}, {}, {12}},
    {"SLT.F needs both less", {{10, w(SLT, Modifier::F, M::Direct, 1, M::Direct, 2)}, {11, dat(5, 6)}, {12, dat(7, 1)}}, {10}, {}, {11}},
    {"SLT.AB # at the last word wraps to 1", {{99, w(SLT, Modifier::AB, M::Immediate, 3, M::Direct, 1)}, {0, dat(0, 4)}}, {99}, {}, {1}},

    // Processes.
    {"SPL queues pc + 1, then the new process", {{10, w(SPL, Modifier::B, M::Direct, 5, M::Direct, 0)}}, {10, 30}, {}, {30, 11, 15}},
    {"SPL on a full queue keeps pc + 1 and drops the new process", {{10, w(SPL, Modifier::B, M::Direct, 5, M::Direct, 0)}}, {10, 30}, {}, {30, 11}, {}, {}, 2},
    {"a queue may be full: SPL fills its last slot", {{10, w(SPL, Modifier::B, M::Direct, 5, M::Direct, 0)}}, {10}, {}, {11, 15}, {}, {}, 2},
    {"NOP goes on", {{10, w(NOP, Modifier::F, M::Direct, 5, M::Direct, 6)}}, {10}, {}, {11}},
    {"DAT ends the process after its increments", {{10, w(DAT, Modifier::F, M::APostIncrement, 1, M::PreDecrement, 2)}, {11, dat(0, 0)}, {12, dat(0, 0)}}, {10},
     {{11, dat(1, 0)}, {12, dat(0, 99)}}, {}},
    {"RET is not a '94 opcode: it ends the process as DAT does", {{10, w(RET, Modifier::B, M::Immediate, 7, M::Direct, 0)}}, {10, 30}, {}, {30}},

    // The modes.
    {"@ points through the B-field", {{10, w(MOV, Modifier::I, M::Indirect, 1, M::Direct, 5)}, {11, dat(9, 3)}, {14, dat(42, 43)}}, {10},
     {{15, dat(42, 43)}}, {11}},
    {"* points through the A-field", {{10, w(MOV, Modifier::I, M::AIndirect, 1, M::Direct, 5)}, {11, dat(3, 9)}, {14, dat(42, 43)}}, {10},
     {{15, dat(42, 43)}}, {11}},
    {"{ lowers the A-field first", {{10, w(MOV, Modifier::I, M::APreDecrement, 1, M::Direct, 5)}, {11, dat(3, 9)}, {13, dat(42, 43)}}, {10},
     {{11, dat(2, 9)}, {15, dat(42, 43)}}, {11}},
    {"} raises the A-field afterwards", {{10, w(MOV, Modifier::I, M::APostIncrement, 1, M::Direct, 5)}, {11, dat(3, 9)}, {14, dat(42, 43)}}, {10},
     {{11, dat(4, 9)}, {15, dat(42, 43)}}, {11}},
    {"< lowers a B-field of 0 to cs - 1, which points back at pc", {{10, w(MOV, Modifier::I, M::PreDecrement, 1, M::Direct, 5)}, {11, dat(3, 0)}}, {10},
     {{11, dat(3, 99)}, {15, w(MOV, Modifier::I, M::PreDecrement, 1, M::Direct, 5)}}, {11}},
    {"> copies its target before raising the pointer in it", {{10, w(MOV, Modifier::I, M::PostIncrement, 1, M::Direct, 5)}, {11, dat(7, 0)}}, {10},
     {{11, dat(7, 1)}, {15, dat(7, 0)}}, {11}},
    {"the A operand's increment comes before the B operand", {{10, w(MOV, Modifier::I, M::APostIncrement, 1, M::AIndirect, 1)}, {11, dat(3, 0)}, {14, dat(42, 43)}}, {10},
     {{11, dat(4, 0)}, {15, dat(42, 43)}}, {11}},
    {"the B copy is taken before the B operand's increment", {{10, w(ADD, Modifier::AB, M::Immediate, 5, M::PostIncrement, 1)}, {11, dat(7, 0)}}, {10},
     {{11, dat(7, 5)}}, {11}},
    {"MOV into # B writes the word at pc as the A operand left it", {{10, w(MOV, Modifier::AB, M::PreDecrement, 0, M::Immediate, 4)}}, {10},
     {{10, w(MOV, Modifier::AB, M::PreDecrement, 0, M::Immediate, 0)}}, {11}},
    // An immediate B operand's value is the word as fetched, before the A
    // operand's increment or decrement of it.
    {"DJN.A }0, #1 tests the fetched A-field 0 and jumps", {{10, w(DJN, Modifier::A, M::APostIncrement, 0, M::Immediate, 1)}, {11, dat(0, 0)}}, {10},
     {}, {10}},
    {"DIV.X <0, #0 divides the fetched fields", {{9, dat(2, 3)}, {10, w(DIV, Modifier::X, M::PreDecrement, 0, M::Immediate, 0)}}, {10},
     {}, {11}},
    {"JMP through } jumps to the old target", {{10, w(JMP, Modifier::B, M::APostIncrement, 1, M::Direct, 0)}, {11, dat(5, 0)}}, {10},
     {{11, dat(6, 0)}}, {16}},

    // P-space.
    {"STP.AB stores the A value in the cell the B value names", {{10, w(STP, Modifier::AB, M::Immediate, 5, M::Immediate, 3)}}, {10},
     {}, {11}, {}, {{3, 5}}},
    {"STP index wraps modulo the P-space size", {{10, w(STP, Modifier::B, M::Direct, 1, M::Direct, 2)}, {11, dat(0, 44)}, {12, dat(0, 10)}}, {10},
     {}, {11}, {}, {{2, 44}}},
    {"LDP.AB loads the cell the A value names", {{10, w(LDP, Modifier::AB, M::Immediate, 3, M::Direct, 2)}, {12, dat(1, 2)}}, {10},
     {{12, dat(1, 66)}}, {11}, {{3, 66}}},
    {"LDP.A loads into the A-field", {{10, w(LDP, Modifier::A, M::Direct, 1, M::Direct, 2)}, {11, dat(3, 0)}, {12, dat(1, 2)}}, {10},
     {{12, dat(66, 2)}}, {11}, {{3, 66}}},
    {"LDP of cell 0 reads the last result", {{10, w(LDP, Modifier::AB, M::Immediate, 0, M::Direct, 2)}}, {10},
     {{12, dat(0, 1)}}, {11}, {{0, 1}}},
    {"STP to cell 0 changes what it reads", {{10, w(STP, Modifier::AB, M::Immediate, 9, M::Immediate, 0)}}, {10},
     {}, {11}, {{0, 1}}, {{0, 9}}},
    {"STP.AB >0, #0 stores into the cell of the fetched B-field", {{10, w(STP, Modifier::AB, M::PostIncrement, 0, M::Immediate, 0)}}, {10},
     {{10, w(STP, Modifier::AB, M::PostIncrement, 0, M::Immediate, 1)}}, {11}, {{0, 1}, {1, 7}}, {{0, 0}}},
    {"STP.B <0, #5 stores into the cell of the fetched B-field", {{10, w(STP, Modifier::B, M::PreDecrement, 0, M::Immediate, 5)}, {14, dat(0, 33)}}, {10},
     {{10, w(STP, Modifier::B, M::PreDecrement, 0, M::Immediate, 4)}}, {11}, {}, {{5, 33}}},
};

// The wrapping STP case rests on this size: index 10 becomes 10 % 8 = 2.
constexpr std::uint32_t kPSpaceSize = 8;

// Builds a new core and new P-space cells for the case, so nothing carries over from one case to
// the next. The expected state is complete before the step runs, and both step paths are held to
// the same one.
void runCase(const Step94Case& c, StepPath path) {
  std::unique_ptr<Core> core = Core::create(kSize, Rules::icws94, c.maxProcesses);
  // A failed ASSERT returns from this function alone, so the loop in EveryCase goes on with the
  // next case.
  ASSERT_TRUE(core);
  // Loads the core and the queue, and returns the words that the core must hold after the step.
  const std::vector<Instruction> expected = setUpStep(*core, c.before, c.after, c.queue);
  // Slot 0 of the array stays 0 in all cases, since cell 0 lives in result. A step that stored
  // cell 0 here by mistake would fail the comparison of the array.
  std::array<std::uint32_t, kPSpaceSize> cells{};
  std::uint32_t result = 0;
  for (const Cell& cell : c.pSpaceBefore) {
    (cell.index == 0 ? result : cells[cell.index]) = cell.value;
  }
  // Copied after the starting values are in and before the step, so that only the cells named in
  // pSpaceAfter are expected to differ.
  std::array<std::uint32_t, kPSpaceSize> expectedCells = cells;
  std::uint32_t expectedResult = result;
  for (const Cell& cell : c.pSpaceAfter) {
    (cell.index == 0 ? expectedResult : expectedCells[cell.index]) = cell.value;
  }
  // The core works on these local variables through the pointers, which is why the comparisons
  // below can read them directly. They are attached in all cases, so an instruction that has no
  // business with the P-space is also checked to leave it alone.
  core->setPSpace(0, {cells.data(), &result, kPSpaceSize});
  stepThrough(*core, path);

  expectStepped(*core, expected);
  // Compares the entries in order, not just their number: {30, 11, 15} with the last two exchanged
  // would fail, as SPL must queue pc + 1 before the new process.
  EXPECT_EQ(core->queue(0).entries(), c.result);
  EXPECT_EQ(cells, expectedCells);
  // The result word is compared apart from the array: STP.AB #9, #0 must change it from 1 to 9 and
  // leave the array as it was.
  EXPECT_EQ(result, expectedResult);
}

// Carries the step path as its parameter and holds no state; what a case needs is built in
// runCase.
class Step94Test : public ::testing::TestWithParam<StepPath> {};

TEST_P(Step94Test, EveryCase) {
  for (const Step94Case& c : kCases) {
    // Adds the case's name to failures reported inside runCase, whose line numbers are the same
    // for the whole table. The trace ends with the loop pass, so names do not pile up.
    SCOPED_TRACE(c.name);
    runCase(c, GetParam());
  }
}

// Runs the whole table once for each path in kStepPaths, with stepPathName supplying the end of
// the test's name. Without this line the TEST_P body would not run at all. A new path added to
// kStepPaths gets all the cases with no change here.
INSTANTIATE_TEST_SUITE_P(Paths, Step94Test, kStepPaths, stepPathName);

}  // namespace
