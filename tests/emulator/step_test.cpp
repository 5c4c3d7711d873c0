// One step, per opcode and per addressing mode: small cores with a few words
// set, one instruction executed, then the whole core and the queue compared
// with what the rules leave. Every case runs through Core::step, through the
// handler that the battle loop dispatches its word to, and through the plain
// turns of a battle of one program and of two, which must all agree.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core.h"
#include "engine_test_support.h"
#include "step_paths.h"

namespace {

using namespace engine_test;
using enum Opcode;


// Runs a table of single-step cases, each against every way the engine can execute one step. A row
// gives the core before the step, only the words that change, and program 0's queue before and
// after. runCase turns a row into a fresh core, takes one step through the given StepPath and
// compares the full core, both queues and the return state with the row. The fixture's parameter
// is the path, so the same expectations bind the plain step, both handler forms and both battle
// loops. Rows share no state and their order does not matter.
struct StepCase {
  // Names the row in failure output. All rows of a path run inside one test, so nothing else tells
  // them apart.
  const char* name;
  // Sets where addresses and fields wrap. Nearly all rows use 200, so -1 is 199. Size 1 makes
  // every residue 0, so decrementing 0 gives 0 again. Size 100000 is there because products of
  // residues can pass 2^32 only in cores above 65536 words. Each address in `before` and `after`
  // must be below this size, as setUpStep indexes its expected words with them unreduced.
  std::uint32_t coreSize;
  // Addresses absent here hold kEmptyInstruction, and some rows rely on that: "JMZ on 0 jumps"
  // tests the untouched word at 11. Fields, unlike addresses, may exceed the core size: an A-field
  // of 1001 in a core of 200 acts as 1, so from pc 10 it reaches 11.
  std::vector<Placed> before;          // words set in a cleared core
  // Only the first entry runs. Further entries show what a step does to waiting processes: DAT
  // with 10, 30 leaves 30, while RET with 10, 20, 30 leaves nothing.
  std::vector<std::uint32_t> queue;    // waiting entries, the first is the pc
  // Each entry is a whole word that replaces the one from `before`, so the fields that must
  // survive are spelled out too. In the "MOV #7" row the word at 12 keeps its opcode, modifier,
  // modes and A-field 3, and only its B-field goes from 4 to 7. An empty list demands that the
  // step changed no word at all.
  std::vector<Placed> after;           // the words that differ after the step
  // A process that goes on joins the back of the queue, so SPL run from 10, 20 leaves 20, 11, 15.
  // Empty means program 0 has no process left, which does not imply that nothing was written: the
  // two-field DIV with A value 0 stores 10 / 3 = 3 in the A-field before the zero divisor of the
  // B-field ends it.
  std::vector<std::uint32_t> result;   // the queue after the step, oldest first
  // An empty optional also demands that the core reports no return. Rows are initialised by
  // position, so one that sets `fillers` has to write std::nullopt here first.
  std::optional<std::int32_t> returns = std::nullopt;  // RET's value, when it returns
  // Brings the queue close to its limit without listing the entries. The full-queue SPL row uses
  // kCapacity - 2 of them: with the pc that makes kCapacity - 1 entries. Taking the pc frees one
  // place, 11 fills it, and 15 finds none and is dropped. A row with fillers must have the pc
  // alone in `queue`, because runCase expects the fillers ahead of everything in `result`.
  std::uint32_t fillers = 0;           // entries of kFiller waiting after `queue`
};

// Differs from 10, 11 and 15, the addresses in the row that uses it, so a filler out of place
// shows up in the comparison. Filler processes wait and never run, as a path takes a single step
// of program 0.
constexpr std::uint32_t kFiller = 50;

// The A operand is evaluated completely, pointer update and snapshot included, before the B
// operand starts. With both operands < on a pointer of 5 at address 11, A lowers it to 4 and reads
// 15, then B lowers it to 3 and targets 14. Arithmetic is done in 32 bits before reduction: 5 -
// 1000 wraps to 4294966301, which is 101 modulo 200, and 70000 * 70000 keeps 605032704, which is
// 32704 modulo 100000.
const StepCase kCases[] = {
    // Operand evaluation, seen through MOV, which copies the A snapshot.
    {"MOV $0, $1 copies itself and goes on there", 200,
     {{10, w(MOV, kDir, 0, kDir, 1, Modifier::I)}}, {10},
     {{11, w(MOV, kDir, 0, kDir, 1, Modifier::I)}}, {11}},
    {"MOV #7 writes only the target's B-field", 200,
     {{10, w(MOV, kImm, 7, kDir, 2)}, {12, w(ADD, kInd, 3, kDec, 4, Modifier::X)}}, {10},
     {{12, w(ADD, kInd, 3, kDec, 7, Modifier::X)}}, {11}},
    {"MOV $1, #0 writes the A-target's B-field into its own B-field", 200,
     {{10, w(MOV, kDir, 1, kImm, 0)}, {11, w(DAT, kDir, 5, kDir, 9)}}, {10},
     {{10, w(MOV, kDir, 1, kImm, 9)}}, {11}},
    {"A @: the pointer word's B-field leads on from it", 200,
     {{10, w(MOV, kInd, 1, kDir, 5)}, {11, w(DAT, kImm, 8, kDir, 3)}, {14, w(JMP, kDir, 42, kDir, 43)}}, {10},
     {{15, w(JMP, kDir, 42, kDir, 43)}}, {11}},
    {"A < of a pointer 0 stores cs - 1", 200,
     {{10, w(MOV, kDec, 1, kDir, 5)}, {11, w(DAT, kDir, 0, kDir, 0)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 199)}, {15, w(MOV, kDec, 1, kDir, 5)}}, {11}},
    {"A > of a pointer cs - 1 stores 0", 200,
     {{10, w(MOV, kInc, 1, kDir, 5)}, {11, w(DAT, kDir, 0, kDir, 199)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 0)}, {15, w(MOV, kInc, 1, kDir, 5)}}, {11}},
    {"A > of a pointer 0: the snapshot keeps the B-field 0", 200,
     {{10, w(MOV, kInc, 1, kDir, 5)}, {11, w(SPL, kDir, 6, kDir, 0)}}, {10},
     {{11, w(SPL, kDir, 6, kDir, 1)}, {15, w(SPL, kDir, 6, kDir, 0)}}, {11}},
    {"A > of a pointer 0: the A value is read after the increment", 200,
     {{10, w(MOV, kInc, 1, kImm, 0)}, {11, w(SPL, kDir, 6, kDir, 0)}}, {10},
     {{10, w(MOV, kInc, 1, kImm, 1)}, {11, w(SPL, kDir, 6, kDir, 1)}}, {11}},
    {"A < of a pointer 1: the target is the pointer word, decremented", 200,
     {{10, w(MOV, kDec, 1, kDir, 5)}, {11, w(DAT, kDir, 3, kDir, 1)}}, {10},
     {{11, w(DAT, kDir, 3, kDir, 0)}, {15, w(DAT, kDir, 3, kDir, 0)}}, {11}},
    {"A < of a pointer 1: the A value is the decremented B-field", 200,
     {{10, w(MOV, kDec, 1, kImm, 9)}, {11, w(DAT, kDir, 3, kDir, 1)}}, {10},
     {{10, w(MOV, kDec, 1, kImm, 0)}, {11, w(DAT, kDir, 3, kDir, 0)}}, {11}},
    {"A < 0 changes the current word; the B operand keeps the decoded B-field", 200,
     {{10, w(MOV, kDec, 0, kDir, 2)}, {11, w(JMP, kDir, 7, kDir, 8)}}, {10},
     {{10, w(MOV, kDec, 0, kDir, 1)}, {12, w(JMP, kDir, 7, kDir, 8)}}, {11}},
    {"A > 0 changes the current word; the B operand keeps the decoded B-field", 200,
     {{10, w(MOV, kInc, 0, kDir, 2)}, {12, w(JMP, kDir, 1, kDir, 1)}}, {10},
     {{10, w(MOV, kInc, 0, kDir, 3)}}, {11}},
    {"both operands < on one pointer word: decremented twice", 200,
     {{10, w(MOV, kDec, 1, kDec, 1)}, {11, w(DAT, kDir, 0, kDir, 5)}, {15, w(SPL, kDir, 2, kDir, 3)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 3)}, {14, w(SPL, kDir, 2, kDir, 3)}}, {11}},
    {"the B operand's < on the A-target: the snapshot keeps the old B-field", 200,
     {{10, w(MOV, kDir, 2, kDec, 2)}, {12, w(DAT, kDir, 4, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 4, kDir, 8)}, {20, w(DAT, kDir, 4, kDir, 9)}}, {11}},
    {"the B operand reads a pointer that the A operand incremented", 200,
     {{10, w(MOV, kInc, 1, kInd, 1)}, {11, w(DAT, kDir, 0, kDir, 4)}, {15, w(JMP, kDir, 3, kDir, 3)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 5)}, {16, w(JMP, kDir, 3, kDir, 3)}}, {11}},
    {"B @", 200,
     {{10, w(MOV, kDir, 0, kInd, 1)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {{15, w(MOV, kDir, 0, kInd, 1)}}, {11}},
    {"B <", 200,
     {{10, w(MOV, kDir, 0, kDec, 1)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 3)}, {14, w(MOV, kDir, 0, kDec, 1)}}, {11}},
    {"B > targets with the old pointer, then increments it", 200,
     {{10, w(MOV, kDir, 0, kInc, 1)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 5)}, {15, w(MOV, kDir, 0, kInc, 1)}}, {11}},
    {"B > of a pointer 0 targets the pointer word; the copy lands after the increment", 200,
     {{10, w(MOV, kDir, 2, kInc, 1)}, {11, w(DAT, kDir, 0, kDir, 0)}, {12, w(JMP, kDir, 1, kDir, 7)}}, {10},
     {{11, w(JMP, kDir, 1, kDir, 7)}}, {11}},
    {"B > of a pointer 0: the B value is read after the increment", 200,
     {{10, w(ADD, kImm, 5, kInc, 1)}, {11, w(DAT, kDir, 0, kDir, 0)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 6)}}, {11}},
    {"B < of a pointer 0 in the current word stores cs - 1", 200,
     {{10, w(MOV, kDir, 2, kDec, 0)}, {12, w(JMP, kDir, 1, kDir, 7)}}, {10},
     {{10, w(MOV, kDir, 2, kDec, 199)}, {9, w(JMP, kDir, 1, kDir, 7)}}, {11}},
    {"A-mode 5: the A-target is the current word, which MOV copies", 200,
     {{10, w(MOV, kMode5, 3, kDir, 2)}}, {10},
     {{12, w(MOV, kMode5, 3, kDir, 2)}}, {11}},
    {"A-mode 7 with an immediate B: the A value is the A-field", 200,
     {{10, w(MOV, kMode7, 3, kImm, 2)}}, {10},
     {{10, w(MOV, kMode7, 3, kImm, 3)}}, {11}},
    {"B-mode 6: the B-target is the current word and MOV copies whole words", 200,
     {{10, w(MOV, kDir, 1, kMode6, 7)}, {11, w(JMP, kDir, 1, kDir, 2)}}, {10},
     {{10, w(JMP, kDir, 1, kDir, 2)}}, {11}},
    {"a field above the core size is reduced", 200,
     {{10, w(MOV, kDir, 1001, kDir, 2)}, {11, w(JMP, kDir, 4, kDir, 4)}}, {10},
     {{12, w(JMP, kDir, 4, kDir, 4)}}, {11}},
    {"MOV at the last address continues at 0", 200,
     {{199, w(MOV, kDir, 0, kDir, 1)}}, {199},
     {{0, w(MOV, kDir, 0, kDir, 1)}}, {0}},
    {"core size 1: every address and pointer is 0", 1,
     {{0, w(MOV, kDec, 0, kInc, 0)}}, {0},
     {}, {0}},
    {"DAT ends the process after both pointer updates", 200,
     {{10, w(DAT, kDec, 1, kInc, 2)}, {11, w(DAT, kDir, 0, kDir, 5)}, {12, w(DAT, kDir, 0, kDir, 7)}}, {10, 30},
     {{11, w(DAT, kDir, 0, kDir, 4)}, {12, w(DAT, kDir, 0, kDir, 8)}}, {30}},
    {"an opcode without a mnemonic ends the process after its side effects", 200,
     {{10, unnamed(15, kDec, 1, kDir, 0)}, {11, w(DAT, kDir, 0, kDir, 5)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 4)}}, {}},
    {"the word with every bit set ends the process", 200,
     {{10, Instruction{0xFFFFFFFF, 0xFFFFFFFF}}}, {10},
     {}, {}},

    // Arithmetic, both forms.
    {"two-field ADD: A-fields 3 and cs - 1 give 2", 200,
     {{10, w(ADD, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 3, kDir, 7)}, {12, w(DAT, kDir, 199, kDir, 5)}}, {10},
     {{12, w(DAT, kDir, 2, kDir, 12)}}, {11}},
    {"two-field SUB of 1 from 0 gives cs - 1 in both fields", 200,
     {{10, w(SUB, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 1, kDir, 1)}, {12, w(JMZ, kImm, 0, kInd, 0)}}, {10},
     {{12, w(JMZ, kImm, 199, kInd, 199)}}, {11}},
    {"ADD #: only the B-field", 200,
     {{10, w(ADD, kImm, 4, kDir, 2)}, {12, w(DAT, kDir, 6, kDir, 7)}}, {10},
     {{12, w(DAT, kDir, 6, kDir, 11)}}, {11}},
    {"ADD with an immediate B adds to its own B-field", 200,
     {{10, w(ADD, kDir, 1, kImm, 5)}, {11, w(DAT, kDir, 3, kDir, 9)}}, {10},
     {{10, w(ADD, kDir, 1, kImm, 14)}}, {11}},
    {"ADD of fields above the core size", 200,
     {{10, w(ADD, kImm, 1000, kDir, 2)}, {12, w(DAT, kDir, 0, kDir, 1500)}}, {10},
     {{12, w(DAT, kDir, 0, kDir, 100)}}, {11}},
    {"SUB # of an A value above the core size wraps around 2^32", 200,
     {{10, w(SUB, kImm, 1000, kDir, 2)}, {12, w(DAT, kDir, 0, kDir, 5)}}, {10},
     {{12, w(DAT, kDir, 0, kDir, 101)}}, {11}},
    {"two-field MUL reduces both products and keeps the rest of the word", 200,
     {{10, w(MUL, kDir, 1, kDir, 2, Modifier::AB)}, {11, w(SPL, kDir, 30, kDir, 40)},
      {12, w(JMP, kInd, 7, kDec, 8, Modifier::X)}}, {10},
     {{12, w(JMP, kInd, 10, kDec, 120, Modifier::X)}}, {11}},
    {"MUL in a core above 65536 words keeps the product's low 32 bits", 100000,
     {{10, w(MUL, kImm, 70000, kDir, 2)}, {12, w(DAT, kDir, 0, kDir, 70000)}}, {10},
     {{12, w(DAT, kDir, 0, kDir, 32704)}}, {11}},
    {"two-field DIV", 200,
     {{10, w(DIV, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 3, kDir, 4)}, {12, w(DAT, kDir, 10, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 3, kDir, 2)}}, {11}},
    {"two-field MOD", 200,
     {{10, w(MOD, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 3, kDir, 4)}, {12, w(DAT, kDir, 10, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 1, kDir, 1)}}, {11}},
    {"two-field DIV does not reduce the A-field quotient", 200,
     {{10, w(DIV, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 1, kDir, 1)}, {12, w(DAT, kDir, 1000, kDir, 1000)}}, {10},
     {{12, w(DAT, kDir, 1000, kDir, 0)}}, {11}},
    {"two-field DIV with A value 0 writes the A-field, then ends", 200,
     {{10, w(DIV, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 3, kDir, 0)}, {12, w(DAT, kDir, 10, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 3, kDir, 9)}}, {}},
    {"two-field MOD with A value 0 writes the A-field, then ends", 200,
     {{10, w(MOD, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 3, kDir, 0)}, {12, w(DAT, kDir, 10, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 1, kDir, 9)}}, {}},
    {"two-field DIV with the A-target's A-field 0 ends without writing", 200,
     {{10, w(DIV, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 0, kDir, 4)}, {12, w(DAT, kDir, 10, kDir, 9)}}, {10},
     {}, {}},
    {"DIV with an immediate B ends on the A-target's A-field 0", 200,
     {{10, w(DIV, kDir, 1, kImm, 9)}, {11, w(DAT, kDir, 0, kDir, 3)}}, {10},
     {}, {}},
    {"DIV with an immediate B divides its own B-field", 200,
     {{10, w(DIV, kDir, 1, kImm, 9)}, {11, w(DAT, kDir, 1, kDir, 3)}}, {10},
     {{10, w(DIV, kDir, 1, kImm, 3)}}, {11}},
    {"MOD with an immediate B and A value 0 ends", 200,
     {{10, w(MOD, kDir, 1, kImm, 9)}, {11, w(DAT, kDir, 1, kDir, 0)}}, {10},
     {}, {}},
    {"DIV #0 ends without writing", 200,
     {{10, w(DIV, kImm, 0, kDir, 2)}, {12, w(DAT, kDir, 5, kDir, 5)}}, {10},
     {}, {}},
    {"MOD #0 ends without writing", 200,
     {{10, w(MOD, kImm, 0, kDir, 2)}, {12, w(DAT, kDir, 5, kDir, 5)}}, {10},
     {}, {}},
    {"DIV #4", 200,
     {{10, w(DIV, kImm, 4, kDir, 2)}, {12, w(DAT, kDir, 5, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 5, kDir, 2)}}, {11}},
    {"MOD #4", 200,
     {{10, w(MOD, kImm, 4, kDir, 2)}, {12, w(DAT, kDir, 5, kDir, 9)}}, {10},
     {{12, w(DAT, kDir, 5, kDir, 1)}}, {11}},

    // Jumps.
    {"JMP $", 200, {{10, w(JMP, kDir, 5, kDir, 0)}}, {10}, {}, {15}},
    {"JMP # jumps to itself", 200, {{10, w(JMP, kImm, 5, kDir, 0)}}, {10}, {}, {10}},
    {"JMP @", 200, {{10, w(JMP, kInd, 1, kDir, 0)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10}, {}, {15}},
    {"JMP <", 200, {{10, w(JMP, kDec, 1, kDir, 0)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 3)}}, {14}},
    {"JMP >", 200, {{10, w(JMP, kInc, 1, kDir, 0)}, {11, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 5)}}, {15}},
    {"JMP with A-mode 5 jumps by its A-field", 200, {{10, w(JMP, kMode5, 5, kDir, 0)}}, {10}, {}, {15}},
    {"JMP backwards across address 0", 200, {{3, w(JMP, kDir, 195, kDir, 0)}}, {3}, {}, {198}},
    {"JMZ on 0 jumps", 200, {{10, w(JMZ, kDir, 5, kDir, 1)}}, {10}, {}, {15}},
    {"JMZ on non-zero goes on", 200, {{10, w(JMZ, kDir, 5, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 3)}}, {10},
     {}, {11}},
    {"JMZ # tests the decoded B-field", 200, {{10, w(JMZ, kDir, 5, kImm, 0)}}, {10}, {}, {15}},
    {"JMN on non-zero jumps", 200, {{10, w(JMN, kDir, 5, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 3)}}, {10},
     {}, {15}},
    {"JMN on 0 goes on", 200, {{10, w(JMN, kDir, 5, kDir, 1)}}, {10}, {}, {11}},
    {"JMN with B-mode 5 tests the decoded B-field", 200, {{10, w(JMN, kDir, 5, kMode5, 1)}}, {10}, {}, {15}},
    {"DJN at 1 writes 0 and goes on", 200,
     {{10, w(DJN, kDir, 5, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 1)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 0)}}, {11}},
    {"DJN at 0 writes cs - 1 and jumps", 200,
     {{10, w(DJN, kDir, 5, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 0)}}, {10},
     {{11, w(DAT, kDir, 0, kDir, 199)}}, {15}},
    {"DJN # decrements its own B-field", 200,
     {{10, w(DJN, kDir, 5, kImm, 3)}}, {10},
     {{10, w(DJN, kDir, 5, kImm, 2)}}, {15}},
    {"DJN # at 1 goes on", 200,
     {{10, w(DJN, kDir, 5, kImm, 1)}}, {10},
     {{10, w(DJN, kDir, 5, kImm, 0)}}, {11}},
    {"DJN with core size 1 always goes on", 1,
     {{0, w(DJN, kDir, 0, kImm, 0)}}, {0},
     {}, {0}},

    // Comparisons.
    {"CMP of equal words skips", 200,
     {{10, w(CMP, kDir, 1, kDir, 2)}, {11, w(JMP, kDir, 4, kDir, 5)}, {12, w(JMP, kDir, 4, kDir, 5)}}, {10},
     {}, {12}},
    {"CMP of words differing only in the modifier does not skip", 200,
     {{10, w(CMP, kDir, 1, kDir, 2)}, {11, w(JMP, kDir, 4, kDir, 5)},
      {12, w(JMP, kDir, 4, kDir, 5, Modifier::A)}}, {10},
     {}, {11}},
    {"CMP # compares with the B-field only", 200,
     {{10, w(CMP, kImm, 5, kDir, 1)}, {11, w(SPL, kInd, 9, kDir, 5)}}, {10},
     {}, {12}},
    {"CMP with an immediate B compares B-fields only", 200,
     {{10, w(CMP, kDir, 1, kImm, 7)}, {11, w(SPL, kInd, 9, kDir, 7)}}, {10},
     {}, {12}},
    {"CMP sees the words as the operands left them", 200,
     {{10, w(CMP, kDir, 1, kDec, 2)}, {11, w(DAT, kDir, 0, kDir, 0)}, {12, w(DAT, kDir, 0, kDir, 1)}}, {10},
     {{12, w(DAT, kDir, 0, kDir, 0)}}, {12}},
    {"CMP at the last address skips to 1", 200,
     {{199, w(CMP, kDir, 0, kDir, 0)}}, {199},
     {}, {1}},
    {"SLT: 5 is below cs - 1", 200,
     {{10, w(SLT, kImm, 5, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 199)}}, {10},
     {}, {12}},
    {"SLT: cs - 1 is not below 5", 200,
     {{10, w(SLT, kImm, 199, kDir, 1)}, {11, w(DAT, kDir, 0, kDir, 5)}}, {10},
     {}, {11}},
    {"SLT of equal values does not skip", 200,
     {{10, w(SLT, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 0, kDir, 4)}, {12, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {}, {11}},
    {"SLT compares the A-target's B-field", 200,
     {{10, w(SLT, kDir, 1, kDir, 2)}, {11, w(DAT, kDir, 9, kDir, 3)}, {12, w(DAT, kDir, 0, kDir, 4)}}, {10},
     {}, {12}},
    {"SLT with an immediate B compares with its own B-field", 200,
     {{10, w(SLT, kDir, 1, kImm, 6)}, {11, w(DAT, kDir, 0, kDir, 5)}}, {10},
     {}, {12}},

    // Processes.
    {"SPL pushes pc + 1, then the jump address", 200, {{10, w(SPL, kDir, 5, kDir, 0)}}, {10}, {}, {11, 15}},
    {"SPL # starts the new process at itself", 200, {{10, w(SPL, kImm, 5, kDir, 0)}}, {10}, {}, {11, 10}},
    {"SPL behind other processes", 200, {{10, w(SPL, kDir, 5, kDir, 0)}}, {10, 20}, {}, {20, 11, 15}},
    {"SPL on a full queue keeps pc + 1 and drops the new process", 200,
     {{10, w(SPL, kDir, 5, kDir, 0)}}, {10}, {}, {11}, std::nullopt, ProcessQueue::kCapacity - 2},
    {"RET # ends every process and returns the A-field", 200,
     {{10, w(RET, kImm, 7, kDir, 0)}}, {10, 20, 30}, {}, {}, 7},
    {"RET $ returns the A-target's B-field", 200,
     {{10, w(RET, kDir, 1, kDir, 0)}, {11, w(DAT, kDir, 3, kDir, 42)}}, {10}, {}, {}, 42},
    {"RET with A-mode 6 returns its own B-field", 200,
     {{10, w(RET, kMode6, 1, kDir, 9)}}, {10}, {}, {}, 9},
    {"RET reads the A-target after the B operand's side effect", 200,
     {{10, w(RET, kDir, 1, kDec, 1)}, {11, w(DAT, kDir, 3, kDir, 42)}}, {10},
     {{11, w(DAT, kDir, 3, kDir, 41)}}, {}, 41},
};

// Checks one row on one path. The core is built anew on each call, so words, queues, a return
// value or the look-ahead form set by stepThrough cannot leak into the next row.
void runCase(const StepCase& c, StepPath path) {
  const std::unique_ptr<Core> core = makeCore(c.coreSize);
  // The expected words come from the row alone, before anything runs, so they do not depend on the
  // step under test. This call also queues the pc, and so has to precede the fillers: otherwise
  // the step would run the word at kFiller.
  const std::vector<Instruction> expected = setUpStep(*core, c.before, c.after, c.queue);
  // Does nothing except in the row for the full queue, the only one with a non-zero count.
  for (std::uint32_t i = 0; i < c.fillers; ++i) {
    core->queue(0).push(kFiller);
  }

  // Also gives program 1 its waiting process, which the check of the other queue in expectStepped
  // needs.
  stepThrough(*core, path);

  // Compares every address, so a stray write far from the operands fails as well. It also catches
  // a path that lets program 1 take a turn: its entry must still be 77, or 0 in a core of size 1.
  expectStepped(*core, expected);
  // The fillers were already waiting when the pc was taken, so they stand ahead of whatever the
  // step pushed. For the full-queue row this gives kCapacity - 2 times 50, followed by 11.
  std::vector<std::uint32_t> expectedQueue(c.fillers, kFiller);
  expectedQueue.insert(expectedQueue.end(), c.result.begin(), c.result.end());
  // Order counts here as much as content: SPL must leave pc + 1 ahead of the new process, 11
  // before 15.
  EXPECT_EQ(drain(core->queue(0)), expectedQueue);

  // Tested apart from the value, since a return of 0 and no return at all would both show 0 below.
  EXPECT_EQ(core->returned(), c.returns.has_value());
  // Without a RET the value must still be 0.
  EXPECT_EQ(core->returnValue(), c.returns.value_or(0));
}

// Holds no state of its own; it only carries the path as the test parameter.
class StepTest : public ::testing::TestWithParam<StepPath> {};

// One test per path covers the whole table. The checks are EXPECTs, which do not stop the test, so
// a failing row does not hide the results of those after it.
TEST_P(StepTest, EveryCase) {
  for (const StepCase& c : kCases) {
    // Lasts until the end of the iteration, so failures raised inside setUpStep, expectStepped and
    // the other helpers carry this row's name and no other's.
    SCOPED_TRACE(c.name);
    runCase(c, GetParam());
  }
}

// Makes one test for each path, with a name such as Paths/StepTest.EveryCase/LookAheadHandler. A
// new StepPath value is exercised here only once it is listed in kStepPaths, and stepPathName must
// give it a distinct name, because GoogleTest rejects duplicate and empty ones.
INSTANTIATE_TEST_SUITE_P(Paths, StepTest, kStepPaths, stepPathName);

}  // namespace
