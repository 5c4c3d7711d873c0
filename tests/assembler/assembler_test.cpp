/*
 * Checks the assembler from the outside: each test passes source text to assemble() and compares
 * the words, labels, start or diagnostics that come back. Most tests walk a table of short
 * sources, and SCOPED_TRACE names the row in a failure. Sources that must be accepted mostly go
 * through words(), which also expects no diagnostics, while messages() flattens diagnostics into
 * one string, so a single comparison covers position, severity, wording, number and order.
 * Expected operands are written after reduction modulo the core size, so -1 appears as 7999 in a
 * core of 8000. The tests share no state, and the one with random input starts from a fixed seed.
 */
#include "assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/object_file_writer.h"

namespace {

using testing_support::word;
using enum Opcode;
using enum AddressMode;
using enum Modifier;

// Every diagnostic as Zunasm prints it, one per line, for a source named t.red.
std::string messages(const Assembly& assembly) {
  std::string text;
  for (const Diagnostic& d : assembly.diagnostics) {
    // The line feed closes each entry, so an empty string means that there was no diagnostic at
    // all.
    text += formatDiagnostic("t.red", d) + "\n";
  }
  return text;
}

// Assembles a source that must assemble cleanly and returns its words.
std::vector<Instruction> words(const std::string& source, std::uint32_t coreSize = 8000) {
  const Assembly assembly = assemble(source, coreSize);
  // The non-fatal EXPECT is needed here because gtest's ASSERT macros work only in functions that
  // return void. After a failure the words are still returned and the caller goes on with them.
  EXPECT_EQ(messages(assembly), "") << source;
  return assembly.words;
}

// The expected word spells out modifier and modes even where the line leaves them to the defaults.
struct LineCase {
  const char* line;
  Instruction expected;
};

// Values are given after reduction: `$-1` becomes 7999 and `-2` becomes 7998. For opcodes other
// than DAT a lone operand is A, and B is then $0, as in `JMP 3`. Upper and lower case, tabs, a
// trailing carriage return and blanks around the dot of a modifier make no difference to the word.
TEST(AssemblerParse, SourceLinesAssembleToTheirWords) {
  const LineCase cases[] = {
      {"MOV 0, 1", word(MOV, Direct, 0, Direct, 1, I)},
      {"mov.ab #4, $-1", word(MOV, Immediate, 4, Direct, 7999, AB)},
      {"  Add.F  @2 , <3   ; comment", word(ADD, Indirect, 2, PreDecrement, 3, F)},
      {"\tSUB.BA\t>1,#2\r", word(SUB, PostIncrement, 1, Immediate, 2, BA)},
      {"MUL.x 1, 2", word(MUL, Direct, 1, Direct, 2, X)},
      {"DIV.A 3, 4", word(DIV, Direct, 3, Direct, 4, A)},
      {"MOD.B 5, 6", word(MOD, Direct, 5, Direct, 6, B)},
      {"JMP 3", word(JMP, Direct, 3, Direct, 0, B)},
      {"JMZ.i -2, @1", word(JMZ, Direct, 7998, Indirect, 1, I)},
      {"jmn 4, <0", word(JMN, Direct, 4, PreDecrement, 0, B)},
      {"DJN 0, #7", word(DJN, Direct, 0, Immediate, 7, B)},
      {"CMP 1, >2", word(CMP, Direct, 1, PostIncrement, 2, I)},
      {"SLT.AB #9, 8", word(SLT, Immediate, 9, Direct, 8, AB)},
      {"SPL @-2", word(SPL, Indirect, 7998, Direct, 0, B)},
      {"RET #42", word(RET, Immediate, 42, Direct, 0, B)},
      // One operand is DAT's B operand with A #0; no operand is #0, #0.
      {"DAT 5", word(DAT, Immediate, 0, Direct, 5, F)},
      {"DAT", word(DAT, Immediate, 0, Immediate, 0, F)},
      {"DAT $0, $0", kEmptyInstruction},
      {"dat.x <1, >2", word(DAT, PreDecrement, 1, PostIncrement, 2, X)},
      // Labels, with or without a colon, do not change the word.
      {"here: there  MOV.I 0, 1", word(MOV, Direct, 0, Direct, 1, I)},
      {"x_1:MOV 0,1;no space needed", word(MOV, Direct, 0, Direct, 1, I)},
      {"MOV . AB #1 , 2", word(MOV, Immediate, 1, Direct, 2, AB)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Comparing with a vector of one element also proves that the line gives exactly one word, so
    // a label or comment that turned into an instruction of its own would fail here.
    EXPECT_EQ(words(c.line), std::vector<Instruction>{c.expected});
  }
}

TEST(AssemblerParse, BlankAndCommentLinesAndTheEndOfTheSource) {
  // Six lines, but only two with an instruction. Blank and comment lines must not count, or labels
  // and CURLINE would shift.
  const std::string source =
      "; a program\n"
      "\n"
      "   \t  \n"
      "MOV 0, 1\r\n"
      "    ; indented comment\n"
      "DAT 7";  // no line feed at the end
  EXPECT_EQ(words(source), (std::vector<Instruction>{word(MOV, Direct, 0, Direct, 1, I),
                                                     word(DAT, Immediate, 0, Direct, 7, F)}));
  // Nothing after END is read, not even to find errors in it.
  EXPECT_EQ(words("JMP 0\nEND\nMOV nonsense \x01 ((\n"), std::vector<Instruction>{word(JMP, Direct, 0, Direct, 0, B)});
}

// One row stands for a whole family: opcodes holds names parted by single blanks, and each of them
// is assembled with the same operands and must get the same modifier.
struct ModifierCase {
  const char* opcodes;
  const char* operands;
  Modifier expected;
};

// The rows fix an order of tests. For MOV and CMP an immediate A gives AB, even if B is immediate
// too; otherwise an immediate B gives B; otherwise the result is I. The arithmetic opcodes follow
// the same steps but end in F, and SLT ends in B. DAT stays at F and the jump group at B in each
// of their rows, immediate or not.
TEST(AssemblerModifiers, MissingModifierGetsTheDefault) {
  const ModifierCase cases[] = {
      {"DAT", "1, 2", F},
      {"DAT", "#1, #2", F},
      {"DAT", "", F},
      {"MOV CMP", "#1, 2", AB},
      {"MOV CMP", "#1, #2", AB},
      {"MOV CMP", "1, #2", B},
      {"MOV CMP", "@1, <2", I},
      {"MOV CMP", "#1", AB},  // B is $0
      {"ADD SUB MUL DIV MOD", "#1, 2", AB},
      {"ADD SUB MUL DIV MOD", "#1, #2", AB},
      {"ADD SUB MUL DIV MOD", ">1, #2", B},
      {"ADD SUB MUL DIV MOD", "1, 2", F},
      {"ADD SUB MUL DIV MOD", "1", F},
      {"SLT", "#1, 2", AB},
      {"SLT", "1, #2", B},
      {"SLT", "1, 2", B},
      {"JMP JMZ JMN DJN SPL RET", "#1, #2", B},
      {"JMP JMZ JMN DJN SPL RET", "1, 2", B},
      {"JMP JMZ JMN DJN SPL RET", "", B},
  };
  for (const ModifierCase& c : cases) {
    std::string opcodes = c.opcodes;
    for (std::size_t start = 0; start < opcodes.size();) {
      // After the last name find returns npos, and min turns that into the size. Without it, end +
      // 1 would wrap to 0 and the loop would start over for ever. With `MOV CMP` the pieces are 0
      // to 3 and 4 to 7, and then start is 8, past the size of 7.
      const std::size_t end = std::min(opcodes.find(' ', start), opcodes.size());
      const std::string line = opcodes.substr(start, end - start) + " " + c.operands;
      start = end + 1;
      SCOPED_TRACE(line);
      const std::vector<Instruction> assembled = words(line);
      // Fatal, because the next statement indexes the vector.
      ASSERT_EQ(assembled.size(), 1u);
      EXPECT_EQ(assembled[0].modifier(), c.expected);
    }
  }
  // A modifier that is written is kept, whatever the modes.
  EXPECT_EQ(words("MOV.A #1, 2")[0].modifier(), A);
  // As in the MOV line above, the written modifier differs from the default, which would be B here
  // and AB there, so a default that overwrote it would be noticed.
  EXPECT_EQ(words("JMP.F 1")[0].modifier(), F);
}

// field is the B field after reduction, so it lies between 0 and coreSize - 1. Rows that give no
// core size use 8000.
struct ExpressionCase {
  const char* expression;
  std::uint32_t field;
  std::uint32_t coreSize = 8000;
};

// Only the final value is reduced, never the steps before it. `-7/2` is -3 and is stored as 7997;
// reducing the -7 to 7993 first would give 3996. In the same way `CORESIZE` alone becomes 0, while
// `CORESIZE/2+1` is 4001. The smallest 64-bit value gives 192, as 9223372036854775808 leaves 7808
// modulo 8000. Its remainder by -1 must be 0, although the plain C++ operation overflows there and
// is undefined.
TEST(AssemblerExpressions, EvaluateIn64BitsAndReduceModuloTheCoreSize) {
  const ExpressionCase cases[] = {
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-3-2", 5},  // left to right
      {"100/10/5", 2},
      {"2*3%4", 2},
      {"-3", 7997},
      {"- -3", 3},
      {"+5", 5},
      {"-(2+3)*2", 7990},
      {"7/2", 3},
      {"-7/2", 7997},  // truncates toward zero: -3
      {"7%3", 1},
      {"-7%3", 7999},  // the remainder takes the dividend's sign: -1
      {"7%-3", 1},
      {"CORESIZE", 0},
      {"CORESIZE-1", 7999},
      {"CORESIZE/2+1", 4001},
      {"3*CORESIZE+2", 2},
      {"-CORESIZE-1", 7999},
      {"9223372036854775807", 7807},
      {"-9223372036854775807-1", 192},
      {"(-9223372036854775807-1)%-1", 0},
      {"3037000499*3037000499", 3037000499ull * 3037000499ull % 8000},
      {"-1", 199, 200},
      {"CORESIZE+5", 5, 200},
      {"12345", 0, 1},
      {"-1", 33554431, 33554432},
      {"CORESIZE-1", 33554431, 33554432},
  };
  for (const ExpressionCase& c : cases) {
    SCOPED_TRACE(c.expression);
    // The expression is the only operand of a DAT, so it lands in the B field that is read below.
    const std::vector<Instruction> assembled = words(std::string("DAT ") + c.expression, c.coreSize);
    ASSERT_EQ(assembled.size(), 1u);
    EXPECT_EQ(assembled[0].bField(), c.field);
  }
}

// `twice` is 4*2 + 8000 = 8008, stored as 8, and `later` is -4, stored as 7996. A constant has the
// same value wherever it is used, unlike a label, which counts from the instruction that uses it.
TEST(AssemblerExpressions, EquNamesAreConstants) {
  const std::string source =
      "step  EQU 4\n"
      "twice EQU step*2 + CORESIZE   ; earlier names and CORESIZE\n"
      "      DAT twice, later        ; used before the line that defines it\n"
      "later EQU -(step)\n"
      "      MOV #step, step         ; the same value in every instruction\n";
  EXPECT_EQ(words(source), (std::vector<Instruction>{word(DAT, Direct, 8, Direct, 7996, F),
                                                     word(MOV, Immediate, 4, Direct, 4, AB)}));
}

// A label's value is the number of its instruction minus the number of the one that uses it:
// `first` seen from instruction 1 is 0 - 1 = -1, stored as 7999. In a difference the place of use
// cancels out, so `first-ahead` is 0 - 5 = -5 anywhere. `finish` stands for instruction 8, which
// does not exist, yet it may be used and is 1 from instruction 7.
TEST(AssemblerLabels, CountFromTheInstructionThatUsesThem) {
  const std::string source =
      "first   DAT 0                  ; 0\n"
      "back:   JMP first              ; 1: backward, -1\n"
      "        JMP back, first        ; 2: -1, -2\n"
      "        JMP ahead              ; 3: forward, +2\n"
      "        DAT first-ahead        ; 4: a difference of labels, -5\n"
      "ahead                          ; labels on lines of their own\n"
      "two:                           ; name the next instruction\n"
      "        DAT ahead, two         ; 5: 0, 0\n"
      "        JMP first+2*CORESIZE   ; 6: wraps around, -6\n"
      "        JMP finish             ; 7: just past the last instruction, +1\n"
      "finish\n";
  const Assembly assembly = assemble(source, 8000);
  ASSERT_EQ(messages(assembly), "");
  const std::vector<Instruction> expected{
      word(DAT, Immediate, 0, Direct, 0, F),     word(JMP, Direct, 7999, Direct, 0, B),
      word(JMP, Direct, 7999, Direct, 7998, B),  word(JMP, Direct, 2, Direct, 0, B),
      word(DAT, Immediate, 0, Direct, 7995, F),  word(DAT, Direct, 0, Direct, 0, F),
      word(JMP, Direct, 7994, Direct, 0, B),     word(JMP, Direct, 1, Direct, 0, B),
  };
  EXPECT_EQ(assembly.words, expected);

  // The labels of the map file: by instruction, several of one instruction
  // in source order; `finish` names no instruction and is left out.
  std::vector<std::pair<std::string, std::uint32_t>> labels;
  // Pairs of name and number let one comparison check content, count and order of the labels
  // together.
  for (const LabelEntry& label : assembly.labels) {
    labels.emplace_back(label.name, label.instruction);
  }
  EXPECT_EQ(labels, (std::vector<std::pair<std::string, std::uint32_t>>{
                        {"first", 0}, {"back", 1}, {"ahead", 5}, {"two", 5}}));
}

// `loop` and `Loop` are two names, so the jump goes to the second line and its A field is 1. If
// case did not matter, the source would hold a duplicate label.
TEST(AssemblerLabels, AreCaseSensitiveAndMayNotBeOpcodes) {
  EXPECT_EQ(words("loop JMP Loop\nLoop DAT 0"), (std::vector<Instruction>{word(JMP, Direct, 1, Direct, 0, B),
                                                                         word(DAT, Immediate, 0, Direct, 0, F)}));
  // "dat" is the opcode, so the first word of this line is no label.
  EXPECT_EQ(messages(assemble("dat 0\nJMP dat", 8000)), "t.red:2:5: error: undefined label 'dat'\n");
}

// Tests the limit from both sides: 253 characters reach the label list uncut, and one more is
// refused.
TEST(AssemblerLabels, LongestLabelFitsTheMapFile) {
  const std::string longest(rules::kMaxLabelLength, 'a');
  const Assembly fits = assemble(longest + " JMP " + longest, 8000);
  EXPECT_EQ(messages(fits), "");
  ASSERT_EQ(fits.labels.size(), 1u);
  EXPECT_EQ(fits.labels[0].name, longest);

  const std::string tooLong(rules::kMaxLabelLength + 1, 'b');
  // The long name is both defined and used on its line, yet one message is expected: refusing the
  // label must not add an undefined label at its use.
  EXPECT_EQ(messages(assemble("DAT 0\n" + tooLong + " JMP " + tooLong, 8000)),
            "t.red:2:1: error: label of 254 characters is too long (at most 253)\n");
}

// The start is an instruction number counted from 0 for the whole program, not from the line that
// names it, and it is reduced like an operand: `END CORESIZE` names instruction 0. Without ORG or
// END operand the start is 0. Both may name it if they agree, as `ORG 1` and `END x` do with x on
// instruction 1.
TEST(AssemblerLabels, OrgAndEndNameTheStart) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"DAT 0\nDAT 1", 0},
      {"ORG start\nDAT 0\nstart DAT 1", 1},
      {"DAT 0\nstart DAT 1\nEND start", 1},
      {"ORG 0\nDAT 0\nDAT 1\nEND CORESIZE", 0},
      {"ORG 1\nDAT 0\nx DAT 1\nEND x", 1},
      {"x: ORG x+1\nDAT 0\nDAT 1", 1},
  };
  for (const auto& [source, start] : cases) {
    SCOPED_TRACE(source);
    const Assembly assembly = assemble(source, 8000);
    EXPECT_EQ(messages(assembly), "");
    EXPECT_EQ(assembly.words.size(), 2u);
    EXPECT_EQ(assembly.start, start);
  }
  const Assembly named = assemble("DAT 0\nx DAT 1\n  END  x", 8000);
  // The position is that of the operand, not of END: in `  END  x` the x stands in column 8.
  EXPECT_EQ(std::pair(named.startLine, named.startColumn), std::pair(3, 8));
}

TEST(AssemblerNames, PredefinedNamesAndDefinitions) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"MAXPROCESSES", 8000}, {"MAXCYCLES", 40000}, {"MAXLENGTH", 100},
      {"MINDISTANCE", 100}, {"WARRIORS", 2}, {"ROUNDS", 1}, {"VERSION", 100},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    // A core of 1048576 words is larger than each value in the table, so the field shows the value
    // itself. In a core of 8000, MAXCYCLES and MAXPROCESSES would both read as 0.
    EXPECT_EQ(words(std::string("DAT ") + name, 1u << 20)[0].bField(), value);
  }
  // Definitions replace predefined values and add names of their own; the
  // last of one name counts. CURLINE counts the instructions before.
  AssemblyOptions options;
  options.coreSize = 8000;
  options.definitions = {{"MAXLENGTH", 7}, {"STEP", -3}, {"STEP", 5}};
  // One instruction comes before the second DAT, so CURLINE is 1 there and its double is 2. The 5
  // for STEP shows that the earlier -3 was replaced.
  const Assembly assembly = assemble("DAT MAXLENGTH, STEP\nDAT CURLINE, CURLINE*2", options);
  EXPECT_EQ(messages(assembly), "");
  EXPECT_EQ(assembly.words, (std::vector<Instruction>{word(DAT, Direct, 7, Direct, 5, F),
                                                      word(DAT, Direct, 1, Direct, 2, F)}));
  // A name given in the options is as fixed as a built-in one. The DAT that uses it adds no
  // message, since the name keeps its predefined value.
  EXPECT_EQ(messages(assemble("STEP EQU 1\nDAT STEP", options)),
            "t.red:1:1: error: 'STEP' is predefined and cannot be redefined\n");
}

// The tag may be indented, and blanks or tabs around its text are cut off. The first `;name` wins
// over later ones, and a source without the tag leaves the name empty.
TEST(AssemblerNames, NameAndAuthorComments) {
  const Assembly assembly = assemble(
      ";name   Little Imp  \n"
      "  ;author\tA. N. Other\n"
      ";name second name is ignored\n"
      ";named is no name line\n"
      "MOV 0, 1\n",
      8000);
  EXPECT_EQ(assembly.name, "Little Imp");
  EXPECT_EQ(assembly.author, "A. N. Other");
  EXPECT_EQ(assemble("DAT 0", 8000).name, "");
}

struct ErrorCase {
  const char* source;
  const char* expected;  // every diagnostic, without the source name
};

// Columns count from 1 and a tab is one column, so `nowhere` after a tab and `JMP ` is at 6.
// Overflow and division by zero point at the operator: the slash of `DAT 1/0` is column 6.
// Something missing at the end of a line is reported one column past it, as with `MOV 0,` and
// column 7. Instruction numbers count from 0, so ORG 2 is out of range in a program of two.
TEST(AssemblerErrors, EachIsReportedWithItsLineAndColumn) {
  const ErrorCase cases[] = {
      {"MOVE 0, 1", "1:1: error: unknown opcode 'MOVE'; did you mean 'MOV'?"},
      {"loop MOVE.AB 0", "1:6: error: unknown opcode 'MOVE'; did you mean 'MOV'?"},
      {"loop: 5", "1:7: error: expected an opcode, found '5'"},
      {"MOV.Q 0, 1", "1:4: error: unknown modifier '.Q'"},
      {"MOV. 0", "1:6: error: expected a modifier after '.', found '0'"},
      {"MOV ^0, 1", "1:5: error: unknown addressing mode '^'"},
      {"MOV 0, ~1", "1:8: error: unknown addressing mode '~'"},
      {"MOV ##1", "1:6: error: more than one addressing mode"},
      {"MOV 0,", "1:7: error: missing operand after ','"},
      {"MOV ,1", "1:5: error: missing operand before ','"},
      {"MOV 0, 1, 2", "1:11: error: extra operand: an instruction has at most two"},
      {"MOV 0 1", "1:7: error: expected ',' or the end of the line, found '1'"},
      {"DAT 1 ! 2", "1:7: error: expected ',' or the end of the line, found '!'"},
      {"DAT (1", "1:7: error: expected ')', found the end of the line"},
      {"DAT 1+", "1:7: error: expected an expression, found the end of the line"},
      {"DAT 1 +* 2", "1:8: error: expected an expression, found '*'"},
      {"\tJMP nowhere", "1:6: error: undefined label 'nowhere'"},
      {"a DAT 0\na DAT 0", "2:1: error: duplicate label 'a', first defined on line 1"},
      {"a DAT 0\na EQU 1", "2:1: error: duplicate name 'a', first defined on line 1"},
      {"CORESIZE DAT 0", "1:1: error: 'CORESIZE' is predefined and cannot be redefined"},
      {"CORESIZE EQU 5\nDAT 0", "1:1: error: 'CORESIZE' is predefined and cannot be redefined"},
      {"DAT 12ab", "1:5: error: bad number '12ab'"},
      {"DAT 9223372036854775808", "1:5: error: number '9223372036854775808' does not fit in 64 bits"},
      {"DAT 9223372036854775807+1", "1:24: error: overflow: the value does not fit in 64 bits"},
      {"DAT 3037000500*3037000500", "1:15: error: overflow: the value does not fit in 64 bits"},
      {"DAT -(-9223372036854775807-1)", "1:5: error: overflow: the value does not fit in 64 bits"},
      {"DAT (-9223372036854775807-1)/-1", "1:29: error: overflow: the value does not fit in 64 bits"},
      {"DAT 1/0", "1:6: error: division by zero"},
      {"DAT 5, 1%(2-2)", "1:9: error: division by zero"},
      {"DAT \x01", "1:5: error: unexpected character '\\x01'"},
      {"DAT caf\xC3\xA9", "1:8: error: unexpected character '\\xC3'"},
      {"ORG 2\nDAT 0\nDAT 0", "1:5: error: ORG names instruction 2, but the program has 2"},
      {"ORG -1\nDAT 0", "1:5: error: ORG names instruction 7999, but the program has 1"},
      {"ORG 1\nDAT 0\nDAT 0\nEND 0", "4:5: error: END names instruction 0, but line 1 named instruction 1"},
      {"ORG #0\nDAT 0", "1:5: error: ORG takes no addressing mode"},
      {"ORG 0, 1\nDAT 0", "1:8: error: extra operand: ORG takes one"},
      {"ORG.A 0\nDAT 0", "1:4: error: ORG takes no modifier"},
      {"EQU 5\nDAT 0", "1:1: error: EQU needs a name before it"},
      {"x EQU x+1\nDAT 0", "1:1: error: 'x' is used in its own text"},
      {"x EQU yy\nDAT x", "1:7: error: undefined label 'yy' (in the text of 'x', used on line 2)"},
      {"", "1:1: error: no instruction to assemble"},
      {"; only a comment\n\nlabel:\n", "3:1: error: no instruction to assemble"},
      {"x EQU 1\n  END\nDAT 0", "2:3: error: no instruction to assemble"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    const Assembly assembly = assemble(c.source, 8000);
    EXPECT_FALSE(assembly.succeeded());
    // The whole text is compared, so a second message that merely follows from the first fails the
    // row just as a wrong column does.
    EXPECT_EQ(messages(assembly), std::string("t.red:") + c.expected + "\n");
  }
}

// shown and caret are the two strings that sourceExcerpt returns, in this order. column counts
// bytes from 1, as diagnostics do, and not letters on the screen.
struct ExcerptCase {
  const char* what;
  std::string line;
  int column;
  std::string shown;
  std::string caret;
};

// The source line under a message, with its caret under the column.
TEST(AssemblerErrors, SourceExcerptPutsTheCaretUnderTheColumn) {
  // The X is byte 201. The window holds 120 characters, 60 before the X and 59 after it, and the
  // three dots in front move the caret to 63 blanks. Column 3 is so near the start that only the
  // end is cut. For short lines the caret line repeats the tabs of the source, which keeps the
  // caret in place at any tab width, and a letter of two bytes takes one blank.
  const std::string longLine = std::string(200, 'a') + "X" + std::string(100, 'b');
  const ExcerptCase cases[] = {
      {"plain", "  JMP strat", 7, "  JMP strat", "      ^"},
      {"tabs stay", "\tJMP\tstrat", 6, "\tJMP\tstrat", "\t   \t^"},
      {"a letter of two bytes is one column", "DAT caf\xC3\xA9, x", 11, "DAT caf\xC3\xA9, x", "         ^"},
      {"control characters are shown as '?'", "DAT \x01\x7F", 5, "DAT ??", "    ^"},
      {"past the end of the line", "DAT 1+", 7, "DAT 1+", "      ^"},
      {"a long line around its column", longLine, 201,
       "..." + std::string(60, 'a') + "X" + std::string(59, 'b') + "...", std::string(63, ' ') + "^"},
      {"a long line from its start", longLine, 3, std::string(120, 'a') + "...", "  ^"},
  };
  for (const ExcerptCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sourceExcerpt(c.line, c.column), (std::vector<std::string>{c.shown, c.caret}));
  }
}

TEST(AssemblerErrors, AllErrorsOfTheFileInLineOrderWithoutFollowOnErrors) {
  // One error per faulty line, the line's first. A line with an error still
  // defines its labels, and a broken EQU is not reported again where it is
  // used, so that no error follows from another.
  const std::string source =
      "        JMP later, 1/0      ; an error found in the second pass...\n"
      "loop    MOVE 0, 1           ; ...comes before one of the first\n"
      "        JMP loop            ; loop is defined despite the error\n"
      "cycle   EQU 2 * cycle\n"
      "        DAT cycle, #cycle   ; cycle is not reported again\n"
      "        DAT nothing, none   ; both operands are checked\n"
      "later   DAT 1/0, 9x         ; a syntax error comes first\n";
  EXPECT_EQ(messages(assemble(source, 8000)),
            "t.red:1:21: error: division by zero\n"
            "t.red:2:9: error: unknown opcode 'MOVE'; did you mean 'MOV'?\n"
            "t.red:4:1: error: 'cycle' is used in its own text\n"
            "t.red:6:13: error: undefined label 'nothing'\n"
            "t.red:6:22: error: undefined label 'none'\n"
            "t.red:7:18: error: bad number '9x'\n");
}

TEST(AssemblerErrors, HugeExpressionsAreRefusedOrEvaluatedWithoutRecursion) {
  const std::string deep = "DAT " + std::string(100000, '(') + "1";
  // Column 261 is the first parenthesis too many: four characters of `DAT `, then 256 allowed
  // levels. Stopping there also leaves out any message about the missing closing parentheses.
  EXPECT_EQ(messages(assemble(deep, 8000)), "t.red:1:261: error: expression nested more than 256 levels deep\n");
  // A unary minus opens a level just as a parenthesis does, so the same limit and column apply.
  const std::string negations = "DAT " + std::string(100000, '-') + "1";
  EXPECT_EQ(messages(assemble(negations, 8000)), "t.red:1:261: error: expression nested more than 256 levels deep\n");
  // Exactly 256 levels are still accepted.
  EXPECT_EQ(words("DAT " + std::string(256, '(') + "7" + std::string(256, ')'))[0].bField(), 7u);

  // A long chain of operators is no nesting: its items are evaluated in turn.
  std::string sum = "DAT 0";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  // 100000 is 12 * 8000 + 4000, so the field is 4000.
  EXPECT_EQ(words(sum)[0].bField(), 100000u % 8000);
}

// 500 instructions pass without a message, and the next one brings the warning.
TEST(AssemblerErrors, MoreThanFiveHundredInstructionsIsAWarning) {
  std::string source;
  for (int i = 0; i < 500; ++i) source += "DAT 0\n";
  EXPECT_EQ(messages(assemble(source, 8000)), "");

  // The MOV is instruction 501, the first beyond the limit. The warning therefore stands on its
  // line, in column 4, behind the label.
  source += "x: MOV 0, 1\nDAT 0\n";
  const Assembly assembly = assemble(source, 8000);
  EXPECT_TRUE(assembly.succeeded());
  // A warning does not shorten the result: all 502 words are there and succeeded() stays true.
  EXPECT_EQ(assembly.words.size(), 502u);
  EXPECT_EQ(messages(assembly),
            "t.red:501:4: warning: the program has 502 instructions; the emulator loads only the first 500\n");

  // A line with an unknown opcode still counts as an instruction, and the
  // warning points at where its opcode stands.
  source.replace(source.find("x: MOV"), 6, "x: OMV");
  EXPECT_EQ(messages(assemble(source, 8000)),
            "t.red:501:4: error: unknown opcode 'OMV'; did you mean 'MOV'?\n"
            "t.red:501:4: warning: the program has 502 instructions; the emulator loads only the first 500\n");
}

// Lines of random tokens and random bytes: whatever the input, assembling
// ends, and every diagnostic points into the source (a column at most one
// past the end of its line).
TEST(AssemblerErrors, RandomInputGetsDiagnosticsInsideTheSource) {
  // Mostly valid tokens, so that many lines get past the first checks, mixed with bad numbers,
  // unknown modes and stray bytes. The zero byte needs the count form of std::string, as a plain
  // literal would end before it.
  const std::vector<std::string> pieces{
      "MOV", "mov.ab", "DAT", "JMP", "SPL", "EQU", "ORG", "END", "lab", "lab:", "x", "CORESIZE", "#", "$", "@",
      "<", ">", "*", "{", ",", ".", ".A", ".q", "(", ")", "+", "-", "/", "%", "0", "7", "9223372036854775807",
      "9223372036854775808", "12ab", ";c", "\t", " ", std::string(1, '\0'), "\xFF", "\r"};
  // The standard fixes the numbers that mt19937 yields for a seed, so a failing round can be
  // repeated. A library distribution in place of the remainders could give other sources
  // elsewhere.
  std::mt19937 random(12345);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    const int lines = static_cast<int>(random() % 20);
    for (int line = 0; line < lines; ++line) {
      const int count = static_cast<int>(random() % 10);
      for (int i = 0; i < count; ++i) {
        // Rounds 0, 3, 6 and so on are made of raw bytes, which can include line ends; the others
        // join pieces with a blank after each.
        source += round % 3 == 0 ? std::string(1, static_cast<char>(random() % 256)) : pieces[random() % pieces.size()] + " ";
      }
      source += '\n';
    }
    SCOPED_TRACE(source);
    // Lines end at LF, CR LF or CR.
    std::vector<std::size_t> lengths;
    // The test with <= adds the empty line behind the last line end: a source of one letter and a
    // line feed gives the lengths 1 and 0, and an empty source gives a single 0.
    for (std::size_t start = 0; start <= source.size();) {
      const std::size_t end = std::min(source.find_first_of("\r\n", start), source.size());
      lengths.push_back(end - start);
      // CR LF must count as one line end, or the line numbers checked below would drift. At the
      // end of the source compare looks at an empty rest and finds no match, so start moves past
      // the size and the loop ends.
      start = end + (source.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    const Assembly assembly = assemble(source, 8000);
    // An empty result without a word of explanation is a failure; even an empty source must say
    // that there is no instruction.
    EXPECT_FALSE(assembly.diagnostics.empty() && assembly.words.empty());
    for (const Diagnostic& d : assembly.diagnostics) {
      ASSERT_GE(d.line, 1);
      // The line checks are fatal because the line then serves as an index into lengths.
      ASSERT_LE(static_cast<std::size_t>(d.line), std::max<std::size_t>(lengths.size(), 1));
      EXPECT_GE(d.column, 1);
      // The extra column leaves room for messages about something missing at the end of a line.
      EXPECT_LE(static_cast<std::size_t>(d.column), lengths[static_cast<std::size_t>(d.line) - 1] + 1);
    }
  }
}

}  // namespace
