/*
 * Runs the Zunasm program at ZUNASM_PATH as its own process and checks what a user would see:
 * output, messages, exit status and the files left behind. Each test has its own temporary
 * directory, writes its sources there and runs the tool from it, so file names in arguments and
 * messages are relative. expectZunasm compares a run with the expected one, while zunasm hands
 * back the result for tests that look at parts of it. Object files are compared with bytes built
 * by the support helpers, and directory listings show stray or missing files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hill_settings.h"
#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Help must begin with this text, and each command-line error is expected to end with it, so a new
// option in the tool's usage has to be added here too.
const char kUsage[] =
    "Usage: Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic | --c-arithmetic]\n"
    "              SOURCE [OUTPUT]\n"
    "       Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic | --c-arithmetic]\n"
    "              --print | --check | --load-file FILE SOURCE\n";

// Everything in the directory, to see that no file was written or left behind.
std::vector<std::string> listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives its entries in no fixed order; sorted, they can be compared with a
  // literal list, which must be in sorted order as well.
  std::sort(names.begin(), names.end());
  return names;
}

class AssemblerTool : public ::testing::Test {
 protected:
  ProcessResult zunasm(const std::vector<std::string>& arguments) { return runProcess(ZUNASM_PATH, arguments, dir_.path()); }
  // Expected is filled in the order output, error output, exit status. Runs that should fail give
  // 1 as the third value; those that should succeed leave it out, even when they print a warning.
  void expectZunasm(const std::vector<std::string>& arguments, const Expected& expected) {
    expectRun(ZUNASM_PATH, arguments, dir_.path(), expected);
  }

  // GoogleTest builds a new fixture object for each test, so files of one test are not seen by
  // another.
  TempDir dir_;
};

const char kProgram[] =
    "; counts down and then dies\n"
    "top   DJN top, #3\n"
    "      DAT 0\n";

// The label top stands on the first instruction, so DJN's A operand is the distance 0. DAT has a
// single operand, which goes to the B field, and the A field is filled with an immediate 0.
const std::string kProgramObject =
    objectFileBytes({word(Opcode::DJN, AddressMode::Direct, 0, AddressMode::Immediate, 3, Modifier::B),
                     word(Opcode::DAT, AddressMode::Immediate, 0, AddressMode::Direct, 0, Modifier::F)},
                    8000);

TEST_F(AssemblerTool, WritesObjectAndMapFileBesideTheSource) {
  fs::create_directory(dir_ / "src");
  writeFile(dir_ / "src" / "count.red", kProgram);
  // The tool runs in the parent of src, so this tells output beside the source from output in the
  // working directory. Without -s the core size is 8000.
  expectZunasm({"src/count.red"}, {});
  EXPECT_EQ(readFile(dir_ / "src" / "count.obj"), kProgramObject);
  EXPECT_EQ(readFile(dir_ / "src" / "count.map"), mapFileBytes(8000, "0\ntop\n"));
  EXPECT_EQ(listing(dir_ / "src"), (std::vector<std::string>{"count.map", "count.obj", "count.red"}));
}

TEST_F(AssemblerTool, OutputNameAndCoreSizeFromTheCommandLine) {
  writeFile(dir_ / "count.red", kProgram);
  fs::create_directory(dir_ / "out");
  // The same request in three spellings: option first, option last with its value attached, and
  // '--' to end the options before the file names.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-s", "200", "count.red", "out/small"},
                                                    std::vector<std::string>{"count.red", "out/small", "-s200"},
                                                    std::vector<std::string>{"-s", "200", "--", "count.red", "out/small"}}) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    // Starts each round with an empty folder, so that files from the round before cannot make this
    // one pass.
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    expectZunasm(arguments, {});
    // The first 35 bytes are the start of the file, which depends on the core size; the
    // instructions follow. Only that start is exchanged, since the operands 0 and 3 are the same
    // in a core of 200 as in one of 8000.
    EXPECT_EQ(readFile(dir_ / "out" / "small.obj"), fileStart(200) + kProgramObject.substr(35));
    EXPECT_EQ(readFile(dir_ / "out" / "small.map"), mapFileBytes(200, "0\ntop\n"));
  }
  // A source without an extension gives its own name as the output.
  writeFile(dir_ / "plain", kProgram);
  expectZunasm({"plain"}, {});
  EXPECT_EQ(readFile(dir_ / "plain.obj"), kProgramObject);
}

TEST_F(AssemblerTool, ReplacesEarlierOutputAndLeavesNoTemporaryFile) {
  writeFile(dir_ / "count.red", kProgram);
  writeFile(dir_ / "count.obj", "old");
  writeFile(dir_ / "count.map", "old");
  expectZunasm({"count.red"}, {});
  EXPECT_EQ(readFile(dir_ / "count.obj"), kProgramObject);
  // Exactly three names: the old files were replaced under their own names and nothing else stayed
  // beside them.
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"count.map", "count.obj", "count.red"}));
}

TEST_F(AssemblerTool, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    // ignored.red does not exist, yet the status must be 0: help is given without the source being
    // opened.
    const ProcessResult help = zunasm({option, "ignored.red"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-s CORESIZE"), std::string::npos);
  }
  expectZunasm({"--version"}, {"Zunasm 1.0.0\n"});
}

struct CommandLineCase {
  std::vector<std::string> arguments;
  std::string err;
};

TEST_F(AssemblerTool, CommandLineErrors) {
  writeFile(dir_ / "count.red", kProgram);
  // A std::string, because two character arrays cannot be joined with '+'; each row below adds it
  // to a literal.
  const std::string usage = kUsage;
  // The core sizes 0 and 33554433 lie one step outside the range at either end, and a number too
  // large for 64 bits must still be called out of range, not 'not a number'. For -D the limit is
  // counted in digits: 18 digits fit a signed 64-bit integer, while the row with 19 is refused.
  // The list of hills comes from hillNames(), so a new hill needs no change here.
  const CommandLineCase cases[] = {
      {{}, "Zunasm: error: no source file\n" + usage},
      {{"-s", "100"}, "Zunasm: error: no source file\n" + usage},
      {{"-x", "count.red"}, "Zunasm: error: unknown option '-x'\n" + usage},
      {{"count.red", "a", "b"}, "Zunasm: error: too many arguments: 'b'\n" + usage},
      {{"count.red", ""}, "Zunasm: error: empty file name\n" + usage},
      {{""}, "Zunasm: error: empty file name\n" + usage},
      {{"count.red", "-s"}, "Zunasm: error: option '-s' needs a core size\n" + usage},
      {{"-s", "0", "count.red"}, "Zunasm: error: core size 0 is out of range (1 to 33554432)\n" + usage},
      {{"-s", "33554433", "count.red"}, "Zunasm: error: core size 33554433 is out of range (1 to 33554432)\n" + usage},
      {{"-s", "99999999999999999999999", "count.red"},
       "Zunasm: error: core size 99999999999999999999999 is out of range (1 to 33554432)\n" + usage},
      {{"-s", "-5", "count.red"}, "Zunasm: error: core size '-5' is not a number\n" + usage},
      {{"-s", "8k", "count.red"}, "Zunasm: error: core size '8k' is not a number\n" + usage},
      {{"count.red", "-D"}, "Zunasm: error: option '-D' needs NAME=VALUE\n" + usage},
      {{"-D", "1X=2", "count.red"}, "Zunasm: error: '1X' after -D is not a name\n" + usage},
      {{"-D=2", "count.red"}, "Zunasm: error: '' after -D is not a name\n" + usage},
      {{"-DCURLINE=2", "count.red"}, "Zunasm: error: CURLINE cannot be defined: it counts the instructions\n" + usage},
      {{"-D", "X=", "count.red"}, "Zunasm: error: value '' of X is not a whole number of at most 18 digits\n" + usage},
      {{"-D", "X=0x10", "count.red"}, "Zunasm: error: value '0x10' of X is not a whole number of at most 18 digits\n" + usage},
      {{"-D", "X=1234567890123456789", "count.red"},
       "Zunasm: error: value '1234567890123456789' of X is not a whole number of at most 18 digits\n" + usage},
      {{"--hill", "koth", "count.red"},
       "Zunasm: error: unknown hill 'koth'; the hills are " + hillNames() + "\n" + usage},
      {{"--hill=", "count.red"}, "Zunasm: error: unknown hill ''; the hills are " + hillNames() + "\n" + usage},
      {{"count.red", "--hill"},
       "Zunasm: error: option '--hill' needs a name (" + hillNames() + ")\n" + usage},
      {{"count.red", "--core-size"}, "Zunasm: error: option '--core-size' needs a core size\n" + usage},
      {{"--print", "--check", "count.red"}, "Zunasm: error: --check and --print cannot be given together\n" + usage},
      {{"--load-file", "x.rc", "--print", "count.red"},
       "Zunasm: error: --print and --load-file cannot be given together\n" + usage},
      {{"count.red", "--load-file"},
       "Zunasm: error: option '--load-file' needs a file name ('-' for standard output)\n" + usage},
      {{"--load-file=", "count.red"},
       "Zunasm: error: option '--load-file' needs a file name ('-' for standard output)\n" + usage},
      {{"--load-file", "x.rc", "count.red", "out"},
       "Zunasm: error: --load-file writes only the load file, so it takes no OUTPUT: 'out'\n" + usage},
      {{"--check", "count.red", "out"}, "Zunasm: error: --check writes no file, so it takes no OUTPUT: 'out'\n" + usage},
      {{"--hill-arithmetic", "--c-arithmetic", "count.red"},
       "Zunasm: error: --c-arithmetic asks for the other reading of sums than --hill-arithmetic; give one of them\n" +
           usage},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.err);
    expectZunasm(c.arguments, {"", c.err, 1});
  }
  // count.red is a good source, so a run that went on after its message would have left an object
  // or map file here.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"count.red"});
}

TEST_F(AssemblerTool, SourcesThatCannotBeRead) {
  fs::create_directory(dir_ / "folder");
  // 4u << 20 is 4194304 bytes, exactly 4 MiB, so this file is one byte over the limit. It holds
  // nothing but semicolons, one long comment, which leaves its size as the only fault.
  writeFile(dir_ / "huge.red", std::string((4u << 20) + 1, ';'));
  const std::pair<std::string, std::string> cases[] = {
      {"missing.red", "missing.red: error: cannot open: No such file or directory\n"},
      {"folder", "folder: error: is a directory, not a source file\n"},
      {"huge.red", "huge.red: error: is larger than 4 MiB, too large for a source file\n"},
  };
  for (const auto& [source, err] : cases) {
    SCOPED_TRACE(source);
    expectZunasm({source}, {"", err, 1});
  }
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"folder", "huge.red"}));
}

TEST_F(AssemblerTool, ErrorsWriteNothingAndKeepEarlierOutput) {
  writeFile(dir_ / "prog.red",
            "start  MOV 0, 1\n"
            "       JMP nowhere\n"
            "       DAT 1/0\n");
  writeFile(dir_ / "prog.obj", "earlier object");
  expectZunasm({"prog.red"}, {"",
                              "prog.red:2:12: error: undefined label 'nowhere'\n"
                              "       JMP nowhere\n"
                              "           ^\n"
                              "prog.red:3:13: error: division by zero\n"
                              "       DAT 1/0\n"
                              "            ^\n",
                              1});
  // The earlier object file must survive a failed run byte for byte, and the listing shows that no
  // map file was made next to it.
  EXPECT_EQ(readFile(dir_ / "prog.obj"), "earlier object");
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"prog.obj", "prog.red"}));
}

// As a C compiler shows a fault in a macro: at the text, with a note where
// it is used; and the nearest name for a misspelt one.
TEST_F(AssemblerTool, MessagesShowTheSourceLineAndWhereATextIsUsed) {
  writeFile(dir_ / "step.red",
            "start  MOV 0, 1\n"
            "step   EQU 3044+\n"
            "\tADD #step, start\n"
            "       JMP strat\n");
  expectZunasm({"--check", "step.red"}, {"",
                                         "step.red:2:17: error: expected an expression, found the end of the text (in "
                                         "the text of 'step', used on line 3)\n"
                                         "step   EQU 3044+\n"
                                         "                ^\n"
                                         "step.red:3:7: note: 'step' is used here\n"
                                         "\tADD #step, start\n"
                                         "\t     ^\n"
                                         "step.red:4:12: error: undefined label 'strat'; did you mean 'start'?\n"
                                         "       JMP strat\n"
                                         "           ^\n",
                                         1});
}

TEST_F(AssemblerTool, DefinitionsFromTheCommandLine) {
  writeFile(dir_ / "d.red", "DAT STEP, MAXLENGTH\n");
  // The later of two definitions of a name wins, so STEP is 3 and not -2; a sign is allowed in the
  // value. A name without '=' gets the value 1, as MAXLENGTH shows.
  expectZunasm({"-D", "STEP=-2", "-DMAXLENGTH", "-D", "STEP=+3", "d.red"}, {});
  EXPECT_EQ(readFile(dir_ / "d.obj"),
            objectFileBytes({word(Opcode::DAT, AddressMode::Direct, 3, AddressMode::Direct, 1, Modifier::F)}, 8000));
}

TEST_F(AssemblerTool, RefusesAnObjectFileForAProgramThatStartsLater) {
  writeFile(dir_ / "later.red", "      DAT 0\nstart JMP start\n      END start\n");
  // The fault is placed at the operand of END, which moves the start from instruction 0 to 1, and
  // the message names the ways to run or see the program all the same.
  expectZunasm({"later.red"},
               {"",
                "later.red:3:11: error: the program starts with instruction 1, but an object file always starts with "
                "the first; run the source with Zuntour, which keeps its start, or see it with Zunasm --print\n"
                "      END start\n"
                "          ^\n",
                1});
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"later.red"});
}

TEST_F(AssemblerTool, PrintShowsTheProgramWithItsStartAndWritesNothing) {
  writeFile(dir_ / "later.red",
            ";redcode\n"
            ";name Later\n"
            "      DAT 0\n"
            "start JMP start, <-1\n"
            "      END start\n");
  // The listing marks the start with '>' and keeps operands signed, so -1 is not turned into 199
  // in this core of 200. Operands are 5 characters wide here and 6 in the listings for a core of
  // 8000 below, so expected texts cannot be copied between core sizes unchanged.
  const ProcessResult result = zunasm({"--print", "-s", "200", "later.red"});
  EXPECT_EQ(result.out,
            "Name:      Later\n"
            "Author:    (none)\n"
            "Core size: 200\n"
            "Start:     1\n"
            "    0:   DAT.F   #    0, $    0\n"
            ">   1:   JMP.B   $    0, <   -1     start\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"later.red"});

  // An OUTPUT name would have no effect with --print, so it is refused as a command-line error
  // instead of being ignored.
  const ProcessResult withOutput = zunasm({"--print", "later.red", "out"});
  EXPECT_EQ(withOutput.err, "Zunasm: error: --print writes no file, so it takes no OUTPUT: 'out'\n" + std::string(kUsage));
  EXPECT_EQ(withOutput.status, 1);
}

// The assertion needs both values of the tiny hill, 800 and 50. EQU and PIN take up no
// instruction, so ptr labels instruction 0, and LDP, as instruction 1, refers to it as -1.
const char kTinyWarrior[] =
    ";redcode-94\n"
    ";name Tiny\n"
    ";assert CORESIZE == 800 && PSPACESIZE == 50\n"
    "step  EQU 7\n"
    "      PIN 3\n"
    "ptr   SNE.X *step, {step\n"
    "      LDP #0, ptr\n"
    "      NOP }-1\n";

// The caret stands at column 9, where the expression begins after ';assert '.
const std::string kAssertExcerpt = ";assert CORESIZE == 800 && PSPACESIZE == 50\n        ^\n";

TEST_F(AssemblerTool, PrintShowsTheRulesSettingsAndPinOfAHill) {
  writeFile(dir_ / "tiny.red", kTinyWarrior);
  expectZunasm({"--print", "--hill", "tiny", "tiny.red"},
               {"Name:      Tiny\n"
                "Author:    (none)\n"
                "Core size: 800\n"
                "Start:     0\n"
                "Settings:  tiny: 800 processes, 8000 cycles, length 20, distance 20, P-space 50\n"
                "Rules:     '94 (PIN on line 5)\n"
                "PIN:       3\n"
                ">   0:   SNE.X   *    7, {    7     ptr\n"
                "    1:   LDP.AB  #    0, $   -1\n"
                "    2:   NOP.F   }   -1, $    0\n"});
  // The assertion holds only for the tiny hill; -s overrides its core size
  // wherever it stands.
  expectZunasm({"--print", "tiny.red"}, {"", "tiny.red:3:9: error: assertion failed: 'CORESIZE == 800 && PSPACESIZE == 50'\n" + kAssertExcerpt, 1});
  expectZunasm({"--print", "-s", "900", "--hill=tiny", "tiny.red"},
               {"", "tiny.red:3:9: error: assertion failed: 'CORESIZE == 800 && PSPACESIZE == 50'\n" + kAssertExcerpt, 1});
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"tiny.red"});
}

// The forms of the public hills' warriors, each a small source: with
// --hill-arithmetic, each gives the words that the hills' assembler gives.
TEST_F(AssemblerTool, TheFormsOfTheHillsWarriorsGiveTheirWords) {
  // The four lines that start each listing below; none of the sources gives a name, an author or
  // another start.
  const std::string head = "Name:      (none)\nAuthor:    (none)\nCore size: 8000\nStart:     0\n";
  // The output and the messages are both given in full, so a row with an empty err also requires
  // that the source raises no warning.
  struct Case {
    const char* file;
    // Some rows turn on how text is put together. In number.red the counter z joins the digits as
    // two digits, so -666z becomes -66601 in the first round, which a core of 8000 reduces to
    // -2601, and 999z becomes 99901, which gives 3901. In the same way HOP&i becomes HOP01 and
    // then HOP02.
    const char* source;
    std::string out;
    std::string err;
  };
  // In sums.red a '-' before a product takes away the whole rest of the sum: 10-2*3+1 is
  // 10-(6+1)=3, and 1-2*3+4-5 is 1-(6+4-5)=-4. Parentheses around the product, as in 10-(2*3)+1,
  // bring back 5, and a leading minus, as in -2*3+1, is read the usual way. In variables.red x=K*2
  // sets x to 14 for the operands after it, and f, which is never set, counts as 0. In joined.red
  // the backslash at the end of the comment draws DAT 1 into it, leaving one instruction.
  const Case cases[] = {
      {"blocks.red",
       "FOR (CORESIZE==55440)\nstep EQU 23\nROF\nFOR (CORESIZE==8000)\nstep EQU 5\nROF\n        mov.i $0, step\n",
       head + ">    0:   MOV.I   $     0, $     5\n", ""},
      {"names.red", "a b c EQU 5\n  DAT a, b\n  DAT c\n  ORG\n",
       head + ">    0:   DAT.F   $     5, $     5\n     1:   DAT.F   #     0, $     5\n",
       "names.red:4:3: warning: ORG without an operand changes nothing\n  ORG\n  ^\n"},
      {"variables.red",
       "K EQU 7\n dat 0*(x=K*2), x\n dat x+1, (y=3)+y\n cmp a=10-1, b=a+1\n dat f-2, 4\n",
       head +
           ">    0:   DAT.F   $     0, $    14\n     1:   DAT.F   $    15, $     6\n"
           "     2:   CMP.I   $     9, $    10\n     3:   DAT.F   $    -2, $     4\n",
       ""},
      {"counter.red", "a\nfor 3\n        dat a*10, a\nrof\n",
       head +
           ">    0:   DAT.F   $    10, $     1     a\n     1:   DAT.F   $    20, $     2\n"
           "     2:   DAT.F   $    30, $     3\n",
       ""},
      {"number.red", "z for 2\nspl #-666z, 999z\nrof\n",
       head + ">    0:   SPL.B   # -2601, $  3901\n     1:   SPL.B   # -2602, $  3902\n", ""},
      {"sums.red",
       "dat 10-2*3+1, 10-6/2-1\ndat 10-2-2*3+1, 10-2*3+4*2\ndat 1-2*3+4-5, 10-(2)*3+1\n"
       "dat 10-(2*3)+1, 10-2+3*1\ndat -2*3+1\n",
       head +
           ">    0:   DAT.F   $     3, $     8\n     1:   DAT.F   $     1, $    -4\n"
           "     2:   DAT.F   $    -4, $     3\n     3:   DAT.F   $     5, $    11\n"
           "     4:   DAT.F   #     0, $    -5\n",
       ""},
      {"joined.red", "mov 0, \\\n  1 ; a comment \\\nDAT 1\n",
       head + ">    0:   MOV.I   $     0, $     1\n", ""},
      {"space.red",
       "SIZE EQU 2\nSPACE EQU for SIZE\n      EQU dat 0, 0\n      EQU rof\ntop  jmp fill\nfill SPACE\n",
       head + ">    0:   JMP.B   $     1, $     0     top\n     1:   DAT.F   $     0, $     0     fill\n"
              "     2:   DAT.F   $     0, $     0\n",
       ""},
      {"hop.red", "HOP01 equ jmp\nHOP02 equ spl\ni for 2\nHOP&i 1\nrof\n",
       head + ">    0:   JMP.B   $     1, $     0\n     1:   SPL.B   $     1, $     0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    writeFile(dir_ / c.file, c.source);
    expectZunasm({"--hill-arithmetic", "--print", c.file}, {c.out, c.err});
  }
  // Without the option, C's reading, and a warning where the hills' differs.
  const ProcessResult plain = zunasm({"--print", "sums.red"});
  EXPECT_EQ(plain.status, 0);
  // The first line of sums.red read as in C: 10-2*3+1 is 5 and 10-6/2-1 is 6, where the hills'
  // reading gave 3 and 8.
  EXPECT_NE(plain.out.find(">    0:   DAT.F   $     5, $     6\n"), std::string::npos) << plain.out;
  // Other sums in the file differ too, so only the first line of the messages is compared, up to
  // and including its line break. Column 7 is that of the '-'.
  EXPECT_EQ(plain.err.substr(0, plain.err.find('\n') + 1),
            "sums.red:1:7: warning: the hills' reading gives 3, not 5 (their assembler subtracts the whole rest of a "
            "sum after a '-' before a product; --hill-arithmetic reads as it does)\n");
  // A core size gives a hill with P-space a sixteenth of it, as in every
  // tool; the 94x hill has its P-space.
  writeFile(dir_ / "pspace.red", "DAT PSPACESIZE\n");
  // 800/16 is 50. The other limits stay those of the 94 hill, since --core-size does not scale the
  // processes, cycles or lengths.
  EXPECT_NE(zunasm({"--print", "--hill", "94", "--core-size", "800", "pspace.red"})
                .out.find("Settings:  94: 8000 processes, 80000 cycles, length 100, distance 100, P-space 50\n"),
            std::string::npos);
  // The text searched for runs across the line break, so the P-space in the settings line and the
  // value that the source gets from PSPACESIZE must agree.
  EXPECT_NE(zunasm({"--print", "--hill", "94x", "pspace.red"})
                .out.find("P-space 3465\n>     0:   DAT.F   #      0, $   3465\n"),
            std::string::npos);
}

TEST_F(AssemblerTool, RefusesAnObjectFileForAProgramThatNeedsTheNewRules) {
  writeFile(dir_ / "tiny.red", kTinyWarrior);
  writeFile(dir_ / "sne.red", "DAT 0\nloop SNE 0, 1\n");
  writeFile(dir_ / "mode.red", "MOV 0, }1\n");
  // The common end of the three messages; each names what it found in front of it, be it PIN, an
  // opcode or a mode.
  const std::string pointer =
      " needs the '94 rules, which an object file for Zunak does not hold; check the program with Zunasm --check, "
      "share it with --load-file, or run the source with Zuntour or Zunwatch\n";
  expectZunasm({"--hill", "tiny", "tiny.red"}, {"", "tiny.red:5:7: error: PIN" + pointer + "      PIN 3\n      ^\n", 1});
  expectZunasm({"sne.red"}, {"", "sne.red:2:6: error: the opcode SNE" + pointer + "loop SNE 0, 1\n     ^\n", 1});
  expectZunasm({"mode.red", "out"}, {"", "mode.red:1:8: error: the mode '}'" + pointer + "MOV 0, }1\n       ^\n", 1});
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"mode.red", "sne.red", "tiny.red"}));
}

TEST_F(AssemblerTool, CheckReportsAndWritesNothing) {
  writeFile(dir_ / "tiny.red", kTinyWarrior);
  writeFile(dir_ / "later.red", "      DAT 0\nstart JMP start\n      END start\n");
  writeFile(dir_ / "lone.red", "NOPE\nDAT 0\n");
  // A '94 program and a later start are no fault when no object file is written.
  expectZunasm({"--check", "--hill", "tiny", "tiny.red"}, {});
  expectZunasm({"--check", "later.red"}, {});
  // A lone unknown word is a warning and not an error, because a label may stand alone on its
  // line; the run still succeeds.
  expectZunasm({"--check", "lone.red"},
               {"", "lone.red:1:1: warning: 'NOPE' alone on its line is taken as a label, but nothing uses it (a label "
                    "is clearer with a ':'); did you mean 'NOP'?\nNOPE\n^\n"});
  // Without the hill the same source fails, so --check does test assertions.
  expectZunasm({"--check", "tiny.red"},
               {"", "tiny.red:3:9: error: assertion failed: 'CORESIZE == 800 && PSPACESIZE == 50'\n" + kAssertExcerpt, 1});
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"later.red", "lone.red", "tiny.red"}));
}

TEST_F(AssemblerTool, LoadFileGoesToAFileOrStandardOutput) {
  writeFile(dir_ / "later.red", ";name Later\n      DAT 0\nstart JMP start, <-1\n      END start\n");
  // The load file holds the start in its ORG line, so the program that an object file refuses can
  // be written here. Labels are gone, each operand is a number with its mode, and an assertion
  // ties the file to the core size it was assembled for.
  const std::string loadFile =
      ";redcode-94\n;name Later\n;assert CORESIZE == 200\n   ORG     1\n"
      "   DAT.F   #    0, $    0\n   JMP.B   $    0, <   -1\n   END\n";
  expectZunasm({"-s", "200", "--load-file", "-", "later.red"}, {loadFile});
  // With a file name nothing may appear on standard output; the text goes to the file alone.
  expectZunasm({"-s200", "--load-file=later.rc", "later.red"}, {});
  EXPECT_EQ(readFile(dir_ / "later.rc"), loadFile);
  // The target is the source itself. The listing at the end still shows just the source and
  // later.rc, so neither refused run left a file.
  expectZunasm({"--load-file", "later.red", "later.red"},
               {"", "later.red: error: would replace the source; name another load file\n", 1});
  expectZunasm({"--load-file", "no/such/place.rc", "later.red"},
               {"", "no/such/place.rc: error: cannot write: No such file or directory\n", 1});
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"later.rc", "later.red"}));
}

// With --hill the sums are read as the hills read them; --c-arithmetic
// takes C's reading and its warning.
TEST_F(AssemblerTool, AHillReadsSumsAsTheHillsDid) {
  writeFile(dir_ / "sum.red", "DAT 0, 10-2*3+1\n");
  // 10-2*3+1 is 10-(6+1)=3 in the hills' reading and (10-6)+1=5 in C's.
  const std::string hills = "   DAT.F   $     0, $     3\n";
  const std::string c = "   DAT.F   $     0, $     5\n";
  // Returns the load file from its first DAT line on, leaving out the head that is not at issue
  // here, together with the messages. The status is checked with EXPECT, since ASSERT returns
  // without a value and cannot be used in a function that returns one.
  const auto body = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--load-file", "-"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProcessResult result = zunasm(all);
    EXPECT_EQ(result.status, 0) << result.err;
    return std::pair(result.out.substr(result.out.find("   DAT")), result.err);
  };
  EXPECT_EQ(body({"--hill", "94nop", "sum.red"}).first, hills + "   END\n");
  EXPECT_EQ(body({"--hill-arithmetic", "sum.red"}).first, hills + "   END\n");
  // --c-arithmetic overrides the reading that the hill would bring with it.
  const auto [text, warning] = body({"--hill", "94nop", "--c-arithmetic", "sum.red"});
  EXPECT_EQ(text, c + "   END\n");
  // The search starts at index 10, behind the colons at 7 and 9, and finds the one at 12 that ends
  // the position. Column 10 is that of the '-'.
  EXPECT_EQ(warning.substr(0, warning.find(':', 10)), "sum.red:1:10");
  EXPECT_EQ(body({"sum.red"}).first, c + "   END\n");
}

// The '88 hills take the '88 language only.
TEST_F(AssemblerTool, TheHillsOfThe88LanguageRefuseItsLaterForms) {
  // Each source holds one later form, an opcode, a mode, a modifier or PIN, with the position and
  // name that the message must give.
  const std::pair<std::string, std::string> cases[] = {
      {"MOV.AB 0, 1\n", "1:4: error: the modifier .AB"},
      {"MUL 0, 1\n", "1:1: error: the opcode MUL"},
      {"SEQ 0, 1\n", "1:1: error: the opcode SEQ"},
      {"x RET 0\n", "1:3: error: the opcode RET"},
      {"MOV 0, >1\n", "1:8: error: the mode '>'"},
      {"MOV *0, 1\n", "1:5: error: the mode '*'"},
      {"PIN 3\nDAT 0\n", "1:1: error: PIN"},
  };
  for (const auto& [source, error] : cases) {
    SCOPED_TRACE(source);
    writeFile(dir_ / "w.red", source);
    for (const char* hill : {"88", "icws"}) {
      // The source excerpt follows the message, so only the first line is compared; it must name
      // the hill that was asked for.
      const ProcessResult result = zunasm({"--check", "--hill", hill, "w.red"});
      EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                "w.red:" + error + " is not in the '88 language, the only one that the " + hill + " settings take");
      EXPECT_EQ(result.status, 1);
    }
    // The same source passes under the 94 hill, which shows that the refusal comes from the '88
    // settings and not from a fault in the source.
    expectZunasm({"--check", "--hill", "94", "w.red"}, {});
  }
  // The other side of the rule: the modes '#', '@', '<' and '$', a label and a start given by END
  // are accepted by the 88 hill.
  writeFile(dir_ / "w.red", "top MOV #1, @top\n    SLT <1, $2\n    JMP top\n    END top\n");
  expectZunasm({"--check", "--hill", "88", "w.red"}, {});
}

TEST_F(AssemblerTool, AHillGivesTheObjectFileItsCoreSize) {
  writeFile(dir_ / "count.red", kProgram);
  expectZunasm({"--hill", "nano", "count.red"}, {});
  // The nano hill brings a core size of 80. An explicit --core-size goes before it, as the next
  // run shows with 200.
  EXPECT_EQ(readFile(dir_ / "count.obj"), fileStart(80) + kProgramObject.substr(35));
  expectZunasm({"--hill", "nano", "--core-size", "200", "count.red"}, {});
  EXPECT_EQ(readFile(dir_ / "count.obj"), fileStart(200) + kProgramObject.substr(35));
  // Without --hill an '88 program lists as before, with no settings.
  const ProcessResult print = zunasm({"--print", "--hill", "zunak", "count.red"});
  EXPECT_NE(print.out.find("Settings:  zunak: 8000 processes, 40000 cycles, length 100, distance 100, P-space none\n"),
            std::string::npos);
  EXPECT_EQ(zunasm({"--print", "count.red"}).out.find("Settings:"), std::string::npos);
}

// Two runs that write the same output at the same time leave the object and
// map file of one of them, never one of each.
TEST_F(AssemblerTool, ConcurrentRunsLeaveAMatchingPair) {
  // The two programs differ in label and in length, so both their object files and their map files
  // differ and a mixed pair can be told from either whole one.
  writeFile(dir_ / "one.red", "one DAT 1\n");
  writeFile(dir_ / "two.red", "two DAT 2\nDAT 2\n");
  ASSERT_EQ(zunasm({"one.red", "one"}).status, 0);
  ASSERT_EQ(zunasm({"two.red", "two"}).status, 0);
  // Reference pairs from runs that did not overlap, to compare the shared output with.
  const std::pair<std::string, std::string> one{readFile(dir_ / "one.obj"), readFile(dir_ / "one.map")};
  const std::pair<std::string, std::string> two{readFile(dir_ / "two.obj"), readFile(dir_ / "two.map")};
  // Nothing forces the two runs to meet at the same point, so the race is tried again and again.
  for (int round = 0; round < 20; ++round) {
    std::thread first([&] { EXPECT_EQ(zunasm({"one.red", "out"}).status, 0); });
    // An EXPECT, not an ASSERT: leaving the test before the join would destroy a running
    // std::thread, which ends the whole test program.
    EXPECT_EQ(zunasm({"two.red", "out"}).status, 0);
    // Both runs must have ended before the files are read, or the test itself could see a pair
    // halfway through its replacement.
    first.join();
    const std::pair<std::string, std::string> left{readFile(dir_ / "out.obj"), readFile(dir_ / "out.map")};
    ASSERT_TRUE(left == one || left == two) << "a mixed pair in round " << round;
  }
}

TEST_F(AssemblerTool, WarningsStillWriteTheFiles) {
  std::string source;
  for (int i = 0; i < 501; ++i) source += "  DAT 0\n";
  writeFile(dir_ / "long.red", source);
  expectZunasm({"long.red"},
               {"", "long.red:501:3: warning: the program has 501 instructions; the emulator loads only the first 500\n"
                    "  DAT 0\n  ^\n"});
  // The start of 35 bytes and 8 bytes for each instruction, 4043 in all: the instruction past the
  // limit is written too.
  EXPECT_EQ(readFile(dir_ / "long.obj").size(), 35u + 501 * 8);
}

TEST_F(AssemblerTool, OutputThatCannotBeWritten) {
  writeFile(dir_ / "count.red", kProgram);
  // A directory that does not exist.
  expectZunasm({"count.red", "no/such/place"}, {"", "no/such/place.obj: error: cannot write: No such file or directory\n", 1});

  // The map file's name is taken by a directory: the object file, though
  // written, must not replace the old one alone.
  writeFile(dir_ / "count.obj", "earlier object");
  fs::create_directory(dir_ / "count.map");
  expectZunasm({"count.red"}, {"", "count.map: error: cannot write: Is a directory\n", 1});
  EXPECT_EQ(readFile(dir_ / "count.obj"), "earlier object");
  // count.map is still the directory, and no temporary file of the failed run is left.
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"count.map", "count.obj", "count.red"}));

  // The source itself would be overwritten.
  writeFile(dir_ / "prog.obj", kProgram);
  // The output name is the source name with its extension replaced by .obj, which for prog.obj is
  // the source again. The run must stop before it writes anything over it.
  expectZunasm({"prog.obj"}, {"", "prog.obj: error: would replace the source; name another output\n", 1});
  EXPECT_EQ(readFile(dir_ / "prog.obj"), kProgram);
}

}  // namespace
