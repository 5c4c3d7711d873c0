// Runs the built Zunak on object files written by the test and compares its
// whole output and exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_lines.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
using AM = AddressMode;

// One instruction programs that behave the same wherever they are placed.
const Instruction kDies = word(Opcode::DAT, AM::Immediate, 0, AM::Immediate, 0);
// Operand 0 is relative to the instruction itself, so it jumps to its own word until the budget
// runs out.
const Instruction kLoops = word(Opcode::JMP, AM::Direct, 0, AM::Direct, 0, Modifier::B);

// Ends a single run at once and hands back the value, which Zunak prints after "Result is:".
Instruction ret(std::uint32_t value) { return word(Opcode::RET, AM::Immediate, value, AM::Direct, 0, Modifier::B); }

class ZunakTest : public ::testing::Test {
 protected:
  // Adds the suffix .obj because Zunak does so with its arguments: the tests write and run a
  // program under the same bare name. The core size goes into the file, not on the command line.
  void writeProgram(const std::string& name, const std::vector<Instruction>& program, std::uint32_t coreSize = 8000) {
    writeFile(dir_ / (name + ".obj"), objectFileBytes(program, coreSize));
  }

  void expectRun(const std::vector<std::string>& arguments, const Expected& expected) {
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the helper and takes fewer arguments.
    testing_support::expectRun(ZUNAK_PATH, arguments, dir_.path(), expected);
  }

  TempDir dir_;
};

TEST_F(ZunakTest, NoArgumentPrintsUsage) {
  // Expected holds standard output, standard error and exit status, in that order.
  expectRun({}, {"", "Usage: Zunak.exe <input> <input:optional> <# of rounds:optional>\n", 1});
}

TEST_F(ZunakTest, LoadingFailures) {
  writeProgram("good", {kLoops});
  writeProgram("small", {kLoops}, 200);
  writeProgram("other", {kLoops}, 201);
  writeFile(dir_ / "empty.obj", "");
  // The explicit length 4 keeps the zero bytes that would otherwise end the literal. 40 1f 00 00
  // is 0x1f40 = 8000, lowest byte first, so only the version in the header is wrong.
  writeFile(dir_ / "old.obj", std::string(";RedCode Assembly Version 0.08") + '\0' + std::string("\x40\x1f\0\0", 4));
  // Only two of the core size's four bytes follow the header; bare.obj has none of them.
  writeFile(dir_ / "cut.obj", std::string(kHeaderText) + '\0' + "\x40\x1f");
  writeFile(dir_ / "bare.obj", std::string(kHeaderText) + '\0');
  writeProgram("zero", {kLoops}, 0);
  // One more than 2^25 = 33554432, the largest size supported; zero.obj lies just below the
  // smallest.
  writeProgram("huge", {kLoops}, 33554433);
  // The name exists but is a directory, which must be reported like a missing file.
  std::filesystem::create_directory(dir_ / "folder.obj");

  const std::string wrongHeader = wrongHeaderEnd("Zunak");
  // What is printed once a first file's header and core size have been read. It still appears on
  // standard output when the second file then fails.
  const std::string good = kHeaderLine + coreSizeLine(8000);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Expected expected;
  };
  // The expected output also fixes the order of the checks: the header line is printed before the
  // core size is read, so a file that is cut short or has a refused size shows that line alone.
  // With sizes 200 and 201 only the first size is printed before the error. An empty file's header
  // is reported as the single byte 0xFF, which is what EOF (-1) becomes as a char.
  const Case cases[] = {
      {"first file missing", {"nothing"}, {"", "Error loading code.\nFile \"nothing.obj\" not found.\n", 1}},
      {"suffix is always appended", {"good.obj"}, {"", "Error loading code.\nFile \"good.obj.obj\" not found.\n", 1}},
      {"directory", {"folder"}, {"", "Error loading code.\nFile \"folder.obj\" not found.\n", 1}},
      {"second file missing", {"good", "nothing"}, {good, "Error loading code.\nFile \"nothing.obj\" not found.\n", 1}},
      {"first header wrong",
       {"old", "good"},
       {"", "Error: Object file old.obj is ;RedCode Assembly Version 0.08.\n" + wrongHeader, 1}},
      {"empty first file", {"empty"}, {"", "Error: Object file empty.obj is \xFF.\n" + wrongHeader, 1}},
      {"second header wrong",
       {"good", "old", "3"},
       {good, "Error: Object file old.obj is ;RedCode Assembly Version 0.08.\n" + wrongHeader, 1}},
      {"different core sizes",
       {"small", "other"},
       {kHeaderLine + coreSizeLine(200),
        "Error: Programs were compiled for differently sized cores!\nsmall is size 200, but other is size 201.\n", 1}},
      {"first file ends inside its core size",
       {"cut"},
       {kHeaderLine, "Error: Object file cut.obj ends before its core size.\n", 1}},
      {"first file ends after its header",
       {"bare", "good"},
       {kHeaderLine, "Error: Object file bare.obj ends before its core size.\n", 1}},
      {"second file ends inside its core size",
       {"good", "cut"},
       {good, "Error: Object file cut.obj ends before its core size.\n", 1}},
      {"core size 0",
       {"zero"},
       {kHeaderLine,
        "Error: Object file zero.obj is compiled for core size 0; Zunak supports core sizes from 1 to 33554432.\n", 1}},
      {"core size above 2^25",
       {"huge", "good"},
       {kHeaderLine,
        "Error: Object file huge.obj is compiled for core size 33554433; Zunak supports core sizes from 1 to "
        "33554432.\n",
        1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(c.arguments, c.expected);
  }
}

TEST_F(ZunakTest, SingleRuns) {
  writeProgram("answer", {ret(42)});
  writeProgram("dies", {kDies});
  writeProgram("loops", {kLoops});
  // With no instruction loaded, execution starts on a DAT of the cleared core and dies, so no
  // outcome line follows.
  writeProgram("noprogram", {});
  const std::string start = kHeaderLine + coreSizeLine(8000);
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  };
  // No missing.obj exists, yet the last case succeeds: with four arguments the second file isn't
  // even opened.
  const Case cases[] = {
      {"returns a value", {"answer"}, start + "Result is: 42\n"},
      {"dies silently", {"dies"}, start},
      {"empty program runs into the cleared core", {"noprogram"}, start},
      {"draws at the budget", {"loops"}, start + "The match was a draw.\n"},
      {"four arguments run the first program alone", {"answer", "missing", "3", "x"}, start + "Result is: 42\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(c.arguments, {c.out, "", 0});
  }
}

TEST_F(ZunakTest, OnlyTheFirst500InstructionsAreLoaded) {
  // Instruction 0 jumps to instruction `target`, which hands back 7 if it was
  // loaded; past the 500th it is the cleared core's DAT instead.
  for (const std::uint32_t target : {499u, 500u}) {
    SCOPED_TRACE(target);
    // Sized so that the target is the last instruction. Index 499 is the 500th instruction and
    // still loaded; index 500 is the 501st and dropped, so the jump lands on a DAT and the run
    // ends without a result.
    std::vector<Instruction> program(target + 1, kDies);
    program[0] = word(Opcode::JMP, AM::Direct, target, AM::Direct, 0, Modifier::B);
    program[target] = ret(7);
    writeProgram("long", program);
    expectRun({"long"}, {kHeaderLine + coreSizeLine(8000) + (target < 500 ? "Result is: 7\n" : ""), "", 0});
  }
}

TEST_F(ZunakTest, MatchesAndScores) {
  writeProgram("dies", {kDies});
  writeProgram("loops", {kLoops});
  // The same program under another name, so that the two score lines of a draw can be told apart.
  writeProgram("loops2", {kLoops});
  const std::string start = kHeaderLine + coreSizeLine(8000);
  const std::string secondWins = "Program #2 has won the match!\n";
  const std::string firstWins = "Program #1 has won the match!\n";
  const std::string draw = "The match was a draw between Program #1\n   and Program #2.\n";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
  };
  // A win scores 3 and a draw 1 for each side, added up over the rounds: two wins give 6, three
  // give 9. The round count is read from the leading digits, so 3x is 3, and whatever gives less
  // than one round plays one. Placement is random, but these programs never touch each other, so
  // the output is fixed.
  const Case cases[] = {
      {"two arguments play one round", {"dies", "loops"}, start + secondWins + "dies scored: 0\nloops scored: 3\n"},
      {"first program wins", {"loops", "dies", "2"}, start + firstWins + firstWins + "loops scored: 6\ndies scored: 0\n"},
      {"three rounds", {"dies", "loops", "3"}, start + secondWins + secondWins + secondWins + "dies scored: 0\nloops scored: 9\n"},
      {"3x reads as three", {"dies", "loops", "3x"}, start + secondWins + secondWins + secondWins + "dies scored: 0\nloops scored: 9\n"},
      {"zero rounds play one", {"dies", "loops", "0"}, start + secondWins + "dies scored: 0\nloops scored: 3\n"},
      {"negative rounds play one", {"dies", "loops", "-5"}, start + secondWins + "dies scored: 0\nloops scored: 3\n"},
      {"text rounds play one", {"dies", "loops", "abc"}, start + secondWins + "dies scored: 0\nloops scored: 3\n"},
      {"draws score one each", {"loops", "loops2", "2"}, start + draw + draw + "loops scored: 2\nloops2 scored: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectRun(c.arguments, {c.out, "", 0});
  }
}

// The second program is loaded at 100 or more, with core size - 199 addresses to choose from: 7801
// for a core of 8000, one for 200 and none for 199. Both files load normally, so their lines are
// printed before the error.
TEST_F(ZunakTest, CoreSize199CannotPlacePrograms) {
  writeProgram("a", {kLoops}, 199);
  writeProgram("b", {kLoops}, 199);
  expectRun({"a", "b"}, {kHeaderLine + coreSizeLine(199),
                         "Error positioning Programs.\nTry writing shorter programs, or increasing the memory size.\n", 1});
  // A single run needs no placement.
  expectRun({"a"}, {kHeaderLine + coreSizeLine(199) + "The match was a draw.\n", "", 0});
}

}  // namespace
