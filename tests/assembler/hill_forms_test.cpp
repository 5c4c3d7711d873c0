// The forms that warriors published on the public '94 hills use, and the
// hills' reading of sums: each case is a small source and a plain source
// that must give the same words and labels, with the messages expected.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assembler.h"
#include "hill_settings.h"

namespace {

// Each diagnostic becomes one line under the made-up source name t.red, in the order the assembly
// holds them. Expected texts therefore start with "t.red:" and end every message with a newline.
// An empty text means neither errors nor warnings, so a comparison with "" also catches a stray
// warning.
std::string messages(const Assembly& assembly) {
  std::string text;
  for (const Diagnostic& d : assembly.diagnostics) {
    text += formatDiagnostic("t.red", d) + "\n";
  }
  return text;
}

// Reduces the labels to name and instruction number, the two things a form and its plain source
// must share. The order of assembly.labels is kept and is part of the comparison.
std::vector<std::pair<std::string, std::uint32_t>> labelsOf(const Assembly& assembly) {
  std::vector<std::pair<std::string, std::uint32_t>> labels;
  for (const LabelEntry& label : assembly.labels) {
    labels.emplace_back(label.name, label.instruction);
  }
  return labels;
}

// Options other than the arithmetic keep their defaults. The sums below are expected modulo 8000,
// so they lean on a default core size of 8000.
Assembly assembleReading(const std::string& source, bool hillArithmetic) {
  AssemblyOptions options;
  options.hillArithmetic = hillArithmetic;
  return assemble(source, options);
}

struct FormCase {
  const char* what;
  const char* source;
  // Has to assemble without a message even where the form is expected to fail; such a row needs
  // only some valid filler here.
  const char* plain;     // the same program in plain words
  const char* messages;  // every diagnostic, without the source name
};

// Compares assembled instructions, not text, so the plain side may spell an operand differently:
// "MOV.I $0, $5" stands for "mov.i $0, step" once step is 5. Both sides use core size 8000, which
// also decides conditions on CORESIZE.
void expectForms(const std::vector<FormCase>& cases) {
  for (const FormCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + "\n" + c.source);
    const Assembly form = assemble(c.source, 8000);
    const Assembly plain = assemble(c.plain, 8000);
    // A plain source with a message ends the whole list, because the row is then no measure for
    // its form. The EXPECTs below let the later rows run.
    ASSERT_EQ(messages(plain), "") << c.plain;
    EXPECT_EQ(messages(form), c.messages);
    // After an error there is nothing to compare with the plain source. A warning does not stop
    // here: the row with the empty ORG expects one and still has its instructions checked.
    if (!form.succeeded()) continue;
    EXPECT_EQ(form.instructions, plain.instructions);
    EXPECT_EQ(labelsOf(form), labelsOf(plain));
  }
}

// In the first row CORESIZE==55440 is 0, so the block with step 23 is skipped and the next one,
// with count 1, sets step to 5. Repetitions of one block may define the same name again, but a
// second block that defines it is an error. A glued counter has two digits, so w&i gives w01 and
// w02.
TEST(HillForms, ForBlocksAsConditionsAndSeveralNamesOnOneEqu) {
  expectForms({
      {"a block of count 0 defines nothing",
       "FOR (CORESIZE==55440)\nstep EQU 23\nROF\nFOR (CORESIZE==8000)\nstep EQU 5\nROF\n mov.i $0, step",
       "MOV.I $0, $5", ""},
      {"a name of a skipped block is free for a label", "FOR 0\nx EQU 1\nROF\nx DAT x", "x DAT 0", ""},
      {"a block read again keeps its names", "FOR 3\nk EQU 4\nROF\nDAT k", "DAT 4", ""},
      {"a name of a block may be used before it", "DAT k\nFOR 1\nk EQU 4\nROF", "DAT 4", ""},
      {"a name of a block, then a count that uses it", "FOR 1\nn EQU 2\nROF\nFOR n\nDAT 0\nROF", "DAT 0\nDAT 0", ""},
      {"names glued from a counter", "i FOR 2\nw&i EQU 7\nROF\nDAT w01, w02", "DAT 7, 7", ""},
      {"nested blocks", "FOR 1\nFOR 0\nv EQU 1\nROF\nFOR 1\nv EQU 2\nROF\nROF\nDAT v", "DAT 2", ""},
      {"two blocks that both define a name",
       "FOR 1\ns EQU 1\nROF\nFOR 1\ns EQU 2\nROF\nDAT s", "DAT 1",
       "t.red:5:1: error: duplicate name 's', first defined on line 2 (in repetition 1 of the FOR on line 4)\n"},
      {"a name of a block that a label has", "x DAT 0\nFOR 1\nx EQU 1\nROF", "x DAT 0",
       "t.red:3:1: error: duplicate name 'x', first defined on line 1 (in repetition 1 of the FOR on line 2)\n"},
      {"several names on one EQU", "a b c EQU 5\nDAT a, b\nDAT c", "DAT 5, 5\nDAT 5", ""},
      {"several names, one of them taken", "a b EQU 5\nb EQU 6\nDAT a, b", "DAT 5, 5",
       "t.red:2:1: error: duplicate name 'b', first defined on line 1\n"},
  });
}

// An assignment yields its value and holds for what is read later: with K 7, "0*(x=K*2), x" gives
// 0 and 14. An unset variable counts as 0, so f-2 is -2. A counter in a number appends two digits:
// 666z becomes 66601, then 66602. A name alone before FOR counts inside the block and is a label
// outside it, so "JMP top" after two words is -2.
TEST(HillForms, VariablesCountersAndTheOtherForms) {
  expectForms({
      {"variables a to z",
       "K EQU 7\n dat 0*(x=K*2), x\n dat x+1, (y=3)+y\n cmp a=10-1, b=a+1\n dat f-2, 4",
       "DAT $0, $14\nDAT $15, $6\nCMP.I $9, $10\nDAT $-2, $4", ""},
      {"a label of the letter's name is no variable", "DAT x\nx DAT 0", "DAT 1\nx DAT 0", ""},
      {"a value lasts from a FOR count into its block", "FOR (n=2)\nDAT n\nROF", "DAT 2\nDAT 2", ""},
      {"assignments chain", "DAT (a=b=4)+a+b", "DAT 12", ""},
      {"assigned where no variable is", "x DAT (x=1)\nDAT (CORESIZE=2)\nDAT (foo=1)", "x DAT 0\nDAT 0\nDAT 0",
       "t.red:1:8: error: 'x' is a label, not a variable\n"
       "t.red:2:6: error: 'CORESIZE' is predefined, not a variable\n"
       "t.red:3:6: error: only a variable (a to z) can be assigned, not 'foo'\n"},
      {"a word alone before FOR is its counter", "a\nfor 3\n dat a*10, a\nrof",
       "a DAT $10, $1\nDAT $20, $2\nDAT $30, $3", ""},
      {"... and a label outside the block", "top\nFOR 2\nDAT top\nROF\nJMP top",
       "top DAT 1\nDAT 2\nJMP -2", ""},
      {"blank lines between", "i\n\n; the count\nFOR 2\nDAT i\nROF", "i DAT 1\nDAT 2", ""},
      {"with a ':' it is only a label", "top:\nFOR 1\nDAT top\nROF", "top: DAT 0", ""},
      {"a counter that the FOR line names wins", "i\nj FOR 2\nDAT i, j\nROF", "i DAT 0, 1\nDAT -1, 2", ""},
      {"the counter inside a number", "z for 2\nspl #-666z, 999z\nrof", "SPL #-66601, 99901\nSPL #-66602, 99902",
       ""},
      {"... also in an EQU text", "n EQU 1i\ni FOR 2\nDAT n\nROF", "DAT 101\nDAT 102", ""},
      {"ORG without an operand", "ORG\nDAT 1", "DAT 1", "t.red:1:1: warning: ORG without an operand changes nothing\n"},
      {"a line ending in '\\' goes on in the next", "mov 0, \\\n  1\nDAT 2\\\n", "MOV 0, 1\nDAT 2", ""},
      {"... even in a comment", "DAT 1 ; a note \\\nDAT 2\nDAT 3", "DAT 1\nDAT 3", ""},
      {"... and in several lines", "lo\\\nop JMP \\\n\\\nloop", "loop JMP loop", ""},
      {"messages point into the joined lines", "DAT 1, \\\n  nowhere\nDAT 2", "DAT 0\nDAT 2",
       "t.red:2:3: error: undefined label 'nowhere'\n"},
  });
}

// SPACE stands for three lines that form a FOR block, so each of its two uses gives 3 DATs, 6 in
// all after the JMP. A fault inside such a text is placed at its EQU line and reported once,
// although BAD is used twice.
TEST(HillForms, TextsOfSeveralLinesAndNamesGluedIntoAnOpcode) {
  expectForms({
      {"a text of several lines holding a FOR block", 
       "SIZE EQU 3\nSPACE EQU for SIZE\n      EQU dat 0, 0\n      EQU rof\ntop JMP fill\nfill SPACE ; room\n SPACE\n"
       "END top",
       "top JMP 1\nfill: DAT 0, 0\nDAT 0, 0\nDAT 0, 0\nDAT 0, 0\nDAT 0, 0\nDAT 0, 0", ""},
      {"... used before its lines, with labels on a line of their own",
       "a b: PAIR\nJMP a\nPAIR EQU mov 0, 1\n EQU add #1, -1", "a: b: MOV 0, 1\nADD #1, -1\nJMP -2", ""},
      {"... used where one line is", 
       "SPACE EQU for 3\n      EQU dat 0, 0\n      EQU rof\nDAT SPACE\nDAT 0", "DAT 0",
       "t.red:4:5: error: 'SPACE' stands for 3 lines, so it can stand only alone on a line\n"},
      {"... a fault in its lines is shown there", "BAD EQU mov 0, 1\n    EQU dat 1/0\n BAD\n BAD", "DAT 0",
       "t.red:2:14: error: division by zero\n"},
      {"a glued name that an EQU names stands for its text",
       "HOP01 equ jmp\nHOP02 equ spl\ni for 2\nHOP&i 0\nrof\n go HOP01 go", "JMP 0\nSPL 0\ngo JMP 0", ""},
      {"... but a name whose text is no opcode stays a label", "x EQU 4\nx DAT 0", "DAT 0",
       "t.red:2:1: error: duplicate label 'x', first defined on line 1\n"},
  });
}

// Gluing needs a counter in scope, so 5j under a counter i is just a bad number. The second row
// has 17 digits, and the two of the counter make 19, one past the limit of 18.
TEST(HillForms, ErrorsOfTheForms) {
  expectForms({
      {"a number and a word that is no counter", "i FOR 1\nDAT 5j\nROF", "DAT 0",
       "t.red:2:5: error: bad number '5j' (in repetition 1 of the FOR on line 1)\n"},
      {"a counter makes the number too long", "i FOR 1\nDAT 12345678901234567i\nROF", "DAT 0",
       "t.red:2:5: error: the counter makes a number of more than 18 digits (in repetition 1 of the FOR on line 1)\n"},
  });
}

// Sums as C reads them and as the hills' assembler read them.
struct SumCase {
  const char* expression;
  // Every '-' takes only the next term, so 10-2*3+1 is 10-6+1 = 5.
  std::int64_t c;
  // The rest of the sum is gathered first, so 10-2*3+1 is 10-(6+1) = 3. A later '-' before a
  // product does the same inside that rest: 10-2*3+4-5*2+1 is 10-(6+4-(10+1)) = 11.
  std::int64_t hills;
};

TEST(HillArithmetic, ARestOfASumAfterAMinusBeforeAProductIsSubtracted) {
  // Some rows mark where the rule stops. It needs a bare product after a binary minus: 10-(2*3)+1
  // and -2*3+1 read alike both ways, and 10-2+3*1 has its product after a plus. In 1 == 10-2*3+1
  // the sums differ, 5 and 3, but both comparisons give 0.
  const SumCase cases[] = {
      {"10-2*3+1", 5, 3},       {"10-6/2-1", 6, 8},     {"10-2-2*3+1", 3, 1},   {"10-2*3+4*2", 12, -4},
      {"1-2*3+4-5", -6, -4},    {"10-(2)*3+1", 5, 3},   {"10-(2*3)+1", 5, 5},   {"10-2+3*1", 11, 11},
      {"-2*3+1", -5, -5},       {"10-7%4+1", 8, 6},     {"2*(10-2*3+1)", 10, 6}, {"10-2*3+4-5*2+1", -1, 11},
      {"1 == 10-2*3+1", 0, 0},  {"10-2*3", 4, 4},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.expression);
    const std::string source = std::string("DAT 0, ") + c.expression;
    for (const bool hills : {false, true}) {
      const Assembly assembly = assembleReading(source, hills);
      ASSERT_TRUE(assembly.succeeded()) << messages(assembly);
      const std::int64_t value = hills ? c.hills : c.c;
      // Fields are held modulo the core size, so an expected -4 is stored as 7996. Adding 8000
      // once is enough because no value in the table lies below -8000.
      EXPECT_EQ(assembly.instructions.at(0).bField, static_cast<std::uint32_t>((value + 8000) % 8000));
      // A warning wherever the readings differ, and only with C's.
      const bool warned = !assembly.diagnostics.empty();
      EXPECT_EQ(warned, !hills && c.c != c.hills) << messages(assembly);
    }
  }
}

TEST(HillArithmetic, TheWarningSaysWhereAndWhatTheHillsGive) {
  // Here x is replaced by its text, so x+1 reads as 10-2*3+1 and the two readings part at 5 and 3,
  // although x alone is 4 in both.
  const std::string source = "x EQU 10-2*3\n;assert x+1 == 5\nDAT 0, x+1\nFOR 10-2*3+1\nDAT (a=10-2*3+1)\nROF\nDAT a";
  // The FOR count is 5, yet the warning inside the block is expected for repetition 1 only. The
  // last line holds just the variable a and still warns, so an assigned value has to carry both
  // readings with it.
  EXPECT_EQ(messages(assembleReading(source, false)),
            "t.red:2:9: warning: the hills' reading gives 0, not 1 (their assembler subtracts the whole rest of a sum "
            "after a '-' before a product; --hill-arithmetic reads as it does) (in 'x', defined on line 1)\n"
            "t.red:3:8: warning: the hills' reading gives 3, not 5 (their assembler subtracts the whole rest of a sum "
            "after a '-' before a product; --hill-arithmetic reads as it does) (in 'x', defined on line 1)\n"
            "t.red:4:7: warning: the hills' reading gives 3, not 5 (their assembler subtracts the whole rest of a sum "
            "after a '-' before a product; --hill-arithmetic reads as it does)\n"
            "t.red:5:10: warning: the hills' reading gives 3, not 5 (their assembler subtracts the whole rest of a sum "
            "after a '-' before a product; --hill-arithmetic reads as it does) (in repetition 1 of the FOR on line 4)\n"
            "t.red:7:5: warning: the hills' reading gives 3, not 5 (their assembler subtracts the whole rest of a sum "
            "after a '-' before a product; --hill-arithmetic reads as it does)\n");
  // With the hills' reading the assertion compares 3 with 5 and fails, and none of the warnings
  // appear.
  const Assembly hills = assembleReading(source, true);
  EXPECT_EQ(messages(hills), "t.red:2:9: error: assertion failed: 'x+1 == 5'\n");
  // A division by zero in the reading that is not taken is no error.
  EXPECT_EQ(messages(assembleReading("DAT 1/(10-2*3-4)", true)), "");
  // In C's reading the divisor is 10-6-4 = 0. In the hills' it is 10-(6-4) = 8, which is why the
  // same source passed above.
  EXPECT_EQ(messages(assembleReading("DAT 1/(10-2*3-4)", false)), "t.red:1:6: error: division by zero\n");
}

TEST(HillSettingsFunction, ACoreSizeGivesAHillWithPSpaceASixteenth) {
  for (const HillSettings& row : hills::kAll) {
    SCOPED_TRACE(std::string(row.name));
    // A row without P-space has 0 and is left out. For the others the division is exact, as in
    // 8000/16 = 500 and 55440/16 = 3465.
    if (row.pSpaceSize != 0) {
      EXPECT_EQ(row.pSpaceSize, row.coreSize / 16);
    }
  }
  SettingValues values;
  // Only the core size is given, so the P-space must follow it: 800/16 = 50. A hill without
  // P-space stays at 0 whatever the core size.
  values.coreSize = 800;
  EXPECT_EQ(chooseSettings(*findHill("94"), values).pSpaceSize, 50u);
  EXPECT_EQ(chooseSettings(*findHill("94nop"), values).pSpaceSize, 0u);
  // 8/16 rounds down to 0, but a hill that has P-space keeps at least one cell.
  values.coreSize = 8;
  EXPECT_EQ(chooseSettings(*findHill("nano"), values).pSpaceSize, 1u);
  values.pSpaceSize = 3;
  values.maxCycles = 7;
  // Given values win over both the row and the sixteenth. The core size of 8 is still set from
  // above and would otherwise give 1. The process limit is not given, so it comes from the row of
  // lp.
  const HillSettings settings = chooseSettings(*findHill("lp"), values);
  EXPECT_EQ(settings.pSpaceSize, 3u);
  EXPECT_EQ(settings.maxCycles, 7u);
  EXPECT_EQ(settings.maxProcesses, 8u);
}

}  // namespace
