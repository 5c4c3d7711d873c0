// The '88 dialect: each case is a small source and a plain source without
// the dialect's features that must give the same words and labels.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "assembler.h"

namespace {

// An empty result means no diagnostics. The unnamed namespace keeps this helper local, so another
// test source linked into the same program can have one of the same name.
std::string messages(const Assembly& assembly) {
  std::string text;
  for (const Diagnostic& d : assembly.diagnostics) {
    text += formatDiagnostic("t.red", d) + "\n";
  }
  return text;
}

// Takes just the two things that must agree between two spellings of a program, name and
// instruction number, and keeps their order, so the comparison covers that too.
std::vector<std::pair<std::string, std::uint32_t>> labelsOf(const Assembly& assembly) {
  std::vector<std::pair<std::string, std::uint32_t>> labels;
  for (const LabelEntry& label : assembly.labels) {
    labels.emplace_back(label.name, label.instruction);
  }
  return labels;
}

// plain is the yardstick: it has to assemble without diagnostics, and its labels need the same
// names as those in source, because they are compared as well.
struct SameProgramCase {
  const char* what;
  const char* source;
  const char* plain;  // the same program without the feature
};

// Both sources are assembled with the same core size and compared by result. The start is not
// compared here, so a test that cares about it must read it itself.
void expectSameProgram(const SameProgramCase& c) {
  SCOPED_TRACE(std::string(c.what) + "\n" + c.source);
  const Assembly dialect = assemble(c.source, 8000);
  const Assembly plain = assemble(c.plain, 8000);
  // Fatal, since a faulty yardstick would make the comparisons below meaningless. It leaves only
  // this function, and the caller's loop goes on with the next row.
  ASSERT_EQ(messages(plain), "") << c.plain;
  EXPECT_EQ(messages(dialect), "");
  EXPECT_EQ(dialect.words, plain.words);
  EXPECT_EQ(labelsOf(dialect), labelsOf(plain));
}

// With the text `1+2`, `#x*2` reads as 1+2*2 = 5, and parentheses make it 6. The FOR count `n*2`
// with n as `1+1` is 3 for the same reason. Labels in a text are resolved where it is used: `a+1`
// is 2 from instruction 0 and 1 from instruction 1.
TEST(Dialect, EquIsTextSubstitution) {
  const SameProgramCase cases[] = {
      {"the text stands in, so precedence follows the text", "x EQU 1+2\nDAT #0, #x*2", "DAT #0, #5"},
      {"parentheses in the text keep it together", "x EQU (1+2)\nDAT #0, #x*2", "DAT #0, #6"},
      {"a label counts from the instruction using the text", "y EQU a+1\nDAT y\na DAT y", "DAT 2\na DAT 1"},
      {"a difference of labels", "d EQU (a-b)\na DAT d\nb DAT d", "a DAT -1\nb DAT -1"},
      {"used before its line", "DAT x\nx EQU 7", "DAT 7"},
      {"a text may use later names", "x EQU y*2\ny EQU 3\nDAT x", "DAT 6"},
      {"a text with a mode", "imm EQU #5\nMOV imm, 1", "MOV #5, 1"},
      {"a text with both operands", "pair EQU 1, >2\nDAT pair", "DAT 1, >2"},
      {"whole words only", "x EQU 5\nxx DAT x, xx", "xx DAT 5, xx"},
      {"the comment is no part of the text", "x EQU   3   ; three\nDAT x*2", "DAT 6"},
      {"an empty text", "nothing EQU\nDAT 1 nothing", "DAT 1"},
      {"in a FOR count", "n EQU 1+1\nFOR n*2\nDAT 0\nROF", "DAT 0\nDAT 0\nDAT 0"},
      {"a name of a label elsewhere is no EQU name", "start EQU 4\nloop DAT start", "loop DAT 4"},
  };
  for (const SameProgramCase& c : cases) expectSameProgram(c);
}

// Glued to a name, the counter is written with two digits, so `b&i` gives b01 and b02, and each
// repetition defines a label of its own. Counts are computed where the FOR stands: after two
// instructions `4-CURLINE` is 2, and in `1-a` the label on instruction 0 is -2 as seen from
// instruction 2, which gives three repetitions.
TEST(Dialect, ForRepeatsLines) {
  const SameProgramCase cases[] = {
      {"the counter counts from 1", "i FOR 3\nDAT i\nROF", "DAT 1\nDAT 2\nDAT 3"},
      {"& glues two digits", "i FOR 2\nb&i DAT b&i\nROF\nJMP b02", "b01 DAT 0\nb02 DAT 0\nJMP b02"},
      {"& alone is a number", "i FOR 2\nDAT &i\nROF", "DAT 1\nDAT 2"},
      {"several counters glue in turn", "i FOR 1\nj FOR 2\nx&i&j DAT 0\nROF\nROF", "x0101 DAT 0\nx0102 DAT 0"},
      {"blocks nest", "i FOR 2\nj FOR 2\nDAT i, j\nROF\nROF", "DAT 1,1\nDAT 1,2\nDAT 2,1\nDAT 2,2"},
      {"an inner counter hides an outer one of its name", "i FOR 2\ni FOR 1\nDAT i\nROF\nROF", "DAT 1\nDAT 1"},
      {"FOR 0 skips a block of any text", "FOR 0\nthis is no RedCode: 1/0, ((\nROF\nDAT 1", "DAT 1"},
      {"CURLINE in a count", "DAT 0\nDAT 0\nFOR 4-CURLINE\nDAT CURLINE\nROF", "DAT 0\nDAT 0\nDAT 2\nDAT 3"},
      {"labels before FOR name its first instruction", "start\nFOR 2\nDAT 1\nROF\nJMP start",
       "start DAT 1\nDAT 1\nJMP start"},
      {"a FOR without counter", "FOR 2\nMOV 0, 1\nROF", "MOV 0, 1\nMOV 0, 1"},
      {"a counter in an EQU text used inside the block", "v EQU i*10\ni FOR 2\nDAT v\nROF", "DAT 10\nDAT 20"},
      {"an earlier label in a count", "a DAT 0\nDAT 0\nFOR 1-a\nDAT 5\nROF", "a DAT 0\nDAT 0\nDAT 5\nDAT 5\nDAT 5"},
  };
  for (const SameProgramCase& c : cases) expectSameProgram(c);
}

// Forms that published warriors use: a label on the END line, several names
// before FOR, and an END that a repetition reaches.
TEST(Dialect, LabelsOnEndSeveralNamesBeforeForAndEndInABlock) {
  // A label on END stands for the word after the last one. In the first row that is 2 from
  // instruction 0, so `#last+1` is 3. Such a label names no instruction and is missing from the
  // label list, which is why the plain sources do without it. In `x y FOR 0` the last name, y, is
  // the counter, so only x becomes a label.
  const SameProgramCase cases[] = {
      {"a label on END names the word after the last", "SLT #last+1, 0\nDAT 0\nlast END", "SLT #3, 0\nDAT 0"},
      {"with a colon, and END naming the start", "a DAT bomb\nbomb: END a", "a DAT 1"},
      {"a label on END used as the length", "len EQU (last-first)\nfirst DAT len\nDAT len\nlast END",
       "first DAT 2\nDAT 2"},
      {"the last name before FOR is the counter", "sdre fftr FOR 2\nDAT fftr\nROF\nJMP sdre",
       "sdre DAT 1\nDAT 2\nJMP sdre"},
      {"every name but the last is a label", "a b i FOR 2\nDAT i\nROF\nJMP a, b", "a\nb DAT 1\nDAT 2\nJMP a, b"},
      {"labels before FOR 0 name what follows the block", "x y FOR 0\nDAT 9\nROF\nJMP x", "x JMP x"},
      {"END in a repetition ends the source", "i FOR 3\nDAT i\nEND\nROF\nnot read at all", "DAT 1"},
      {"END in a block that FOR 0 skips is not reached", "FOR 0\nEND\nROF\nDAT 1\nEND\nDAT 2", "DAT 1"},
  };
  for (const SameProgramCase& c : cases) expectSameProgram(c);

  // A switch at the end of the source: the END that a repetition reaches
  // names the start.
  struct SwitchCase {
    // flag is pasted in as the EQU text, and start is the instruction that the END reached must
    // name: main is 0 and qscan is 1.
    const char* flag;
    std::uint32_t start;
  };
  // The counts `flag` and `1-flag` are 0 and 1 or the reverse, so one block is skipped and the
  // other runs once. Exactly one END is reached either way.
  for (const SwitchCase c : {SwitchCase{"0", 0}, SwitchCase{"1", 1}}) {
    SCOPED_TRACE(std::string("flag ") + c.flag);
    const std::string source = std::string("flag EQU ") + c.flag +
                               "\nmain DAT 0\nqscan SLT #last, main\nlast\n"
                               "FOR flag\nEND qscan\nROF\nFOR 1-flag\nEND main\nROF\nDAT 9\n";
    const Assembly assembly = assemble(source, 8000);
    EXPECT_EQ(messages(assembly), "");
    EXPECT_EQ(assembly.start, c.start);
    // The expected program has no DAT 9, as reading stops at the END inside the block. `last` is
    // 2, hence 1 from the SLT, and main is -1 from there.
    EXPECT_EQ(assembly.words, assemble("DAT 0\nSLT #1, -1", 8000).words);
  }
}

// In the third row one DAT comes before the assertion, so CURLINE is 1, and `last` is 0 because it
// names the very next instruction. The byte order mark is a literal of its own, since the D and A
// of `DAT` are hex digits and would be read as part of the escape before them.
TEST(Dialect, CommentLinesAndLineEnds) {
  const SameProgramCase cases[] = {
      {"a header before ;redcode", "From: someone\nSubject: my warrior!! (v2)\n;redcode-88\nDAT 1", "DAT 1"},
      {"a true assertion", ";assert CORESIZE == 8000 && MAXLENGTH >= 100\nDAT 1", "DAT 1"},
      {"an assertion counts labels from where it stands", "DAT 0\n;assert last == 0 && CURLINE == 1\nlast DAT 0",
       "DAT 0\nlast DAT 0"},
      {"a byte order mark, CR LF and CR", "\xEF\xBB\xBF" "DAT 1\r\nDAT 2\rDAT 3\n", "DAT 1\nDAT 2\nDAT 3"},
  };
  for (const SameProgramCase& c : cases) expectSameProgram(c);
}

TEST(Dialect, OpcodeNamesAsLabels) {
  // A word before an opcode with operands, or before a ':', is a label; an
  // opcode name that ends the line or an expression is an operand.
  const Assembly assembly = assemble("ret add #1, ret\njmp ret\nmul: DAT mul\nJMP mul+1", 8000);
  EXPECT_EQ(messages(assembly), "");
  // The yardstick uses r and m in place of the opcode names, so the label lists differ and are
  // checked separately instead of through expectSameProgram.
  EXPECT_EQ(assembly.words, assemble("r ADD #1, r\nJMP r\nm: DAT m\nJMP m+1", 8000).words);
  EXPECT_EQ(labelsOf(assembly), (std::vector<std::pair<std::string, std::uint32_t>>{{"ret", 0}, {"mul", 2}}));
}

// The loop puts the source name only before the first message. A row with two diagnostics
// therefore writes `t.red:` itself in front of the second.
struct ErrorCase {
  const char* source;
  const char* expected;  // every diagnostic, without the source name
};

TEST(Dialect, Errors) {
  const ErrorCase cases[] = {
      {"x EQU 1\nx EQU 2\nDAT x", "2:1: error: duplicate name 'x', first defined on line 1"},
      {"a EQU b+1\nb EQU a\nDAT 0", "1:1: error: 'a' refers to itself through 'b' on line 2"},
      {"x EQU 1/0\nDAT 1, x", "1:8: error: division by zero (in the text of 'x', used on line 2)"},
      {"x EQU y\ny EQU nowhere\nDAT x", "2:7: error: undefined label 'nowhere' (in the text of 'y', used on line 3)"},
      {"FOR 2\nDAT 0", "1:1: error: FOR without a ROF after it"},
      {"DAT 0\nROF", "2:1: error: ROF without a FOR before it"},
      {"FOR -1\nROF\nDAT 0", "1:5: error: FOR count -1 is negative"},
      {"FOR 100000\nDAT 0\nROF\nDAT 0", "1:5: error: FOR count 100000 would repeat more than 65536 lines in all"},
      {"FOR later\nROF\nlater DAT 0",
       "1:5: error: undefined label 'later' (a FOR count uses only labels of earlier lines)"},
      {"i FOR 3\nDAT 1/(2-i)\nROF", "2:6: error: division by zero (in repetition 2 of the FOR on line 1)"},
      {"FOR 2\nx DAT 0\nROF",
       "2:1: error: duplicate label 'x', first defined on line 2 (in repetition 2 of the FOR on line 1)"},
      {"i FOR 1\nb&j DAT 0\nROF", "2:1: error: '&j' names no FOR counter (in repetition 1 of the FOR on line 1)"},
      {";assert CORESIZE == 800\nDAT 0", "1:9: error: assertion failed: 'CORESIZE == 800'"},
      {"DAT 0\n  ;assert nowhere\n", "2:11: error: undefined label 'nowhere'"},
      {"NOPE\nDAT 0",
       "1:1: warning: 'NOPE' alone on its line is taken as a label, but nothing uses it (a label is clearer with a "
       "':'); did you mean 'NOP'?"},
      {"DAT 1\rJMP nowhere", "2:5: error: undefined label 'nowhere'"},
      {"FOR 3\nx DAT 0\nROF\nx EQU 1", "4:1: error: duplicate name 'x', first defined on line 2"},
      // A misspelt name: the nearest defined name, and never a far one.
      {"start JMP strat", "1:11: error: undefined label 'strat'; did you mean 'start'?"},
      {"step EQU 3\nDAT stpe, CORSIZE",
       "2:5: error: undefined label 'stpe'; did you mean 'step'?\n"
       "t.red:2:11: error: undefined label 'CORSIZE'; did you mean 'CORESIZE'?"},
      {"top JMP ptr", "1:9: error: undefined label 'ptr'"},
      {"spil 0\nsnee 0", "1:1: error: unknown opcode 'spil'; did you mean 'SPL'?\n"
                          "t.red:2:1: error: unknown opcode 'snee'; did you mean 'SNE'?"},
      // A fault of an EQU text is shown in the text, once, with the line
      // that uses it first.
      {"step EQU 3044+\nDAT step\nDAT step", "1:15: error: expected an expression, found the end of the text (in the "
                                             "text of 'step', used on line 2)"},
      {"pair EQU (1, 2\nDAT pair", "1:12: error: expected ')', found ',' (in the text of 'pair', used on line 2)"},
      {"step EQU 3044+\nADD #step, 1", "1:15: error: expected an expression, found the end of the text (in the text "
                                        "of 'step', used on line 2)"},
      // ... but a line that goes on wrongly after a whole text is the line's fault.
      {"x EQU 5\nDAT x 7", "2:7: error: expected ',' or the end of the line, found '7'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.source);
    // Only the text is compared. The NOPE row expects a warning, so a demand that assembling fails
    // would not fit the whole table.
    EXPECT_EQ(messages(assemble(c.source, 8000)), std::string("t.red:") + c.expected + "\n");
  }
  // A word alone that is used, or written with a colon, is plainly a label.
  EXPECT_EQ(messages(assemble("top\nJMP top\nend:", 8000)), "");
}

// Each name stands for two copies of the one before, so a40 would hold 2^40 copies of the text of
// a0. The test can end only if expansion stops at a limit instead of building the whole text.
TEST(Dialect, NamesThatDoubleAtEveryLevelEndInAnError) {
  std::string source = "a0 EQU 1+1\n";
  for (int i = 1; i <= 40; ++i) {
    std::string previous = "a";
    previous += std::to_string(i - 1);
    source.append("a").append(std::to_string(i)).append(" EQU ").append(previous).append("+").append(previous) += '\n';
  }
  source += "DAT a40\n";
  const Assembly assembly = assemble(source, 8000);
  // One message is expected for the whole chain, not one for each level, and the check is fatal
  // because the first entry is read next.
  ASSERT_EQ(assembly.diagnostics.size(), 1u);
  EXPECT_EQ(formatDiagnostic("t.red", assembly.diagnostics[0]),
            "t.red:42:5: error: EQU texts here expand to too many tokens (in 'a40', defined on line 41)");
}

}  // namespace
