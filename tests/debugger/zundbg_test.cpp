// Runs the built Zundbg on warriors written by the test, with scripts of
// commands, and compares its whole output.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "trace.h"

namespace {

using namespace testing_support;

// Splits on newlines: a final newline adds no empty line, an empty text gives no lines, and a
// blank line in the middle is kept as an empty string. The size of the result can therefore be
// compared with a number of steps, as the trace test does.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Gives each test a fresh directory of small warriors and two ways to start Zundbg in it: debug()
// for a session fed from a command file, run() for a command line alone. Both use the directory as
// the working directory, so tests name warriors and outputs by bare file names, and messages that
// quote a path stay the same from run to run. GoogleTest builds a new fixture per test, but inside
// one test files stay from one run to the next.
class ZundbgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "imp.red", ";name Imp\nimp MOV 0, 1\n");
    // The bomb is word 0 and the entry point word 1, so a dwarf loaded at 4000 first runs 4001.
    // Each loop takes three of its turns (ADD, MOV, JMP) and moves the bomb target four words on:
    // 4004, then 4008. Many expected step numbers and addresses below rest on this layout.
    writeFile(dir_ / "dwarf.red",
              ";name Dwarf\n"
              "bomb  DAT #0, #0\n"
              "start ADD #4, bomb\n"
              "      MOV bomb, @bomb\n"
              "      JMP start\n"
              "      END start\n");
    // Bombs Program #2's only word when loaded 100 words after it.
    writeFile(dir_ / "hit.red", ";name Hit\nstart MOV bomb, -100\nbomb DAT #0, #0\n");
    // Jumps to itself, so left alone it lasts until the budget runs out. Its single word makes its
    // death easy to bring about, by a bomb or by `set`.
    writeFile(dir_ / "sitter.red", ";name Sitter\nloop JMP loop\n");
    // Stores 7 in P-space cell 3, reads it back into the B-field of slot, then loops. The 7 shows
    // up in the `pspace` listings, in slot at address 3, and again in the next round.
    writeFile(dir_ / "keeper.red",
              ";name Keeper\n"
              "      STP  #7, #3\n"
              "      LDP  #3, slot\n"
              "loop  JMP  loop\n"
              "slot  DAT  #0, #0\n");
    // The keeper with a PIN line added. It has the same number as twin.red, which lets one
    // warrior's store be seen through the other's P-space.
    writeFile(dir_ / "pinned.red", readFile(dir_ / "keeper.red") + "PIN 12\n");
    writeFile(dir_ / "twin.red", ";name Twin\nPIN 12\nloop JMP loop\n");
    // SPL 0 adds a process that runs the SPL again, so the queue keeps growing. Loaded at 4000, it
    // has 2 processes after its first step and 3 after its second.
    writeFile(dir_ / "paper.red", ";name Paper\nstart SPL 0\n MOV -1, 100\n JMP -2\n END start\n");
    // An imp whose fields lie beyond the core, as an object file may hold.
    writeFile(dir_ / "wide.obj",
              objectFileBytes({word(Opcode::MOV, AddressMode::Direct, 8000, AddressMode::Direct, 16001, Modifier::I)},
                              8000));
  }

  // Zundbg with `arguments`, reading the commands `script`.
  ProcessResult debug(std::vector<std::string> arguments, const std::string& script) {
    // The script is overwritten on each call, so a test can run many sessions in turn. Its bare
    // name matters: refused commands are reported as script.txt:LINE, and the tests compare that
    // text.
    writeFile(dir_ / "script.txt", script);
    arguments.insert(arguments.end(), {"--commands", "script.txt"});
    return runProcess(ZUNDBG_PATH, arguments, dir_.path());
  }

  // Zundbg without a command file, for the uses that need no session: writing a whole trace, help
  // and version, and command lines that are refused.
  ProcessResult run(const std::vector<std::string>& arguments) {
    return runProcess(ZUNDBG_PATH, arguments, dir_.path());
  }

  // The working directory of every process that the fixture's helpers start.
  TempDir dir_;
};

// Compares standard output as a whole, with the prompts and the echoed commands. A step line
// reads: step number, program, processes that program has left, address run, instruction, and
// after => what was written. So "2 #2 0 0 DAT.F" is step 2, in which Program #2 ran address 0 and
// lost its last process.
TEST_F(ZundbgTest, ScriptedSessionsPrintWhatTheCommandsFind) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // One command to a line; an empty line is a command too and repeats the one before. The
    // session also ends where the script ends, so most scripts need no quit. Where quit is
    // followed by step, the expected output stops at quit, which shows that nothing after it is
    // run.
    std::string script;
    std::string out;
  };
  // One --at address places Program #1 by default, but Program #2 under --hill, where Program #1
  // is at 0. Worked numbers: wide.obj's fields 8000 and 16001 come out as 0 and 1 in a core of
  // 8000. An imp needs 8000 of its own turns for a lap, which is 16000 steps with two warriors, so
  // the breakpoint at 2 that stops after step 5 stops next after step 16005, with 80001 - 16005 =
  // 63996 instructions left.
  const std::vector<Case> cases = {
      {"under the '94 rules a word is loaded with its fields reduced",
       {"--hill", "94", "wide.obj", "sitter.red", "--at", "4000"},
       "list 0 1\n",
       "Round 0: Program #1 (wide) at 0, Program #2 (Sitter) at 4000; Program #1 moves first.\n"
       "(zundbg) list 0 1\n"
       "=>    0  MOV.I   $     0, $     1  #1 loaded  procs #1\n"},
      {"breakpoints on both warriors' labels, a watch, the queue and a listing",
       {"dwarf.red", "imp.red", "--at", "4000"},
       "where\nstep 3\nlist 1.start 5\nbreak 2.imp+2\ncontinue\n\nqueue 1\ninfo\nwatch bomb\ndelete 1\ngoto 9\ncontinue\n"
       "back 2\ndelete\ncontinue\nquit\nstep\n",
       "Round 0: Program #1 (Dwarf) at 4000, Program #2 (Imp) at 0; Program #1 moves first.\n"
       "(zundbg) where\n"
       "Step 1 is Program #1's (1 process): 4001 ADD.AB  #     4, $    -1  start:\n"
       "(zundbg) step 3\n"
       "1 #1 1 4001 ADD.AB  #     4, $    -1 => 4000 DAT.F   #     0, #     4\n"
       "2 #2 1 0 MOV.I   $     0, $     1 => 1 MOV.I   $     0, $     1\n"
       "3 #1 1 4002 MOV.I   $    -2, @    -2 => 4004 DAT.F   #     0, #     4\n"
       "(zundbg) list 1.start 5\n"
       "   4001  ADD.AB  #     4, $    -1  start:  #1 loaded\n"
       "   4002  MOV.I   $    -2, @    -2  #1 loaded\n"
       "   4003  JMP.B   $    -2, $     0  #1 loaded  procs #1\n"
       "   4004  DAT.F   #     0, #     4  #1 at 3\n"
       "   4005  DAT.F   $     0, $     0\n"
       "(zundbg) break 2.imp+2\n"
       "Breakpoint 1 at 2.\n"
       "(zundbg) continue\n"
       "5 #1 1 4003 JMP.B   $    -2, $     0\n"
       "Breakpoint 1: Program #2 runs 2 next.\n"
       // The empty line repeats the continue: the imp comes round to 2 again, and
       // the dwarf, overrun, is an imp too.
       "(zundbg) \n"
       "16005 #1 1 1 MOV.I   $     0, $     1 => 2 MOV.I   $     0, $     1\n"
       "Breakpoint 1: Program #2 runs 2 next.\n"
       "(zundbg) queue 1\n"
       "Program #1: 1 process: 2\n"
       "(zundbg) info\n"
       "Step 16005 of the round's 80001; 63996 of the budget of 80001 instructions left.\n"
       "Program #1 (Dwarf), loaded at 4000: 1 process.\n"
       "Program #2 (Imp), loaded at 0: 1 process.\n"
       "1: break at 2\n"
       "(zundbg) watch bomb\n"
       "Watch 2 on 4000 (bomb).\n"
       "(zundbg) delete 1\n"
       "Removed 1.\n"
       "(zundbg) goto 9\n"
       "9 #1 1 4002 MOV.I   $    -2, @    -2 => 4008 DAT.F   #     0, #     8\n"
       "(zundbg) continue\n"
       "13 #1 1 4001 ADD.AB  #     4, $    -1 => 4000 DAT.F   #     0, #    12\n"
       "Watch 2: 4000 was read and written.\n"
       "(zundbg) back 2\n"
       "11 #1 1 4003 JMP.B   $    -2, $     0\n"
       "(zundbg) delete\n"
       "Removed every breakpoint and watch.\n"
       "(zundbg) continue\n"
       "80001 #1 1 7999 MOV.I   $     0, $     1 => 0 MOV.I   $     0, $     1\n"
       "The round ended after 80001 steps.\n"
       "The round was a draw between Program #1 and Program #2.\n"
       "(zundbg) quit\n"},
      // The bomb is read by the MOV that drops it (as its source and its B
      // pointer); a word that only a fetch reads stops the watch too.
      {"a watch stops on reads, under Zunak's rules", {"dwarf.red", "imp.red", "--at", "4000"},
       "watch bomb\ncontinue\ncontinue\ndelete\nwatch 4003\ncontinue\n",
       "Round 0: Program #1 (Dwarf) at 4000, Program #2 (Imp) at 0; Program #1 moves first.\n"
       "(zundbg) watch bomb\n"
       "Watch 1 on 4000 (bomb).\n"
       "(zundbg) continue\n"
       "1 #1 1 4001 ADD.AB  #     4, $    -1 => 4000 DAT.F   #     0, #     4\n"
       "Watch 1: 4000 was read and written.\n"
       "(zundbg) continue\n"
       "3 #1 1 4002 MOV.I   $    -2, @    -2 => 4004 DAT.F   #     0, #     4\n"
       "Watch 1: 4000 was read.\n"
       "(zundbg) delete\n"
       "Removed every breakpoint and watch.\n"
       "(zundbg) watch 4003\n"
       "Watch 2 on 4003.\n"
       "(zundbg) continue\n"
       "5 #1 1 4003 JMP.B   $    -2, $     0\n"
       "Watch 2: 4003 was read.\n"},
      {"a watch stops on reads, under the '94 rules", {"--hill", "94", "dwarf.red", "imp.red", "--at", "4000"},
       "watch bomb\ncontinue\ncontinue\ndelete\nwatch 12\ncontinue\n",
       "Round 0: Program #1 (Dwarf) at 0, Program #2 (Imp) at 4000; Program #1 moves first.\n"
       "(zundbg) watch bomb\n"
       "Watch 1 on 0 (bomb).\n"
       "(zundbg) continue\n"
       "1 #1 1 1 ADD.AB  #     4, $    -1 => 0 DAT.F   #     0, #     4\n"
       "Watch 1: 0 was read and written.\n"
       "(zundbg) continue\n"
       "3 #1 1 2 MOV.I   $    -2, @    -2 => 4 DAT.F   #     0, #     4\n"
       "Watch 1: 0 was read.\n"
       "(zundbg) delete\n"
       "Removed every breakpoint and watch.\n"
       "(zundbg) watch 12\n"
       "Watch 2 on 12.\n"
       "(zundbg) continue\n"
       "15 #1 1 2 MOV.I   $    -2, @    -2 => 12 DAT.F   #     0, #    12\n"
       "Watch 2: 12 was read and written.\n"},
      {"a death ends the round", {"hit.red", "sitter.red", "--at", "100"},
       "break death\ncontinue\nwhere\nqueue 2\nlist 0 2\nmap 95..105\n",
       "Round 0: Program #1 (Hit) at 100, Program #2 (Sitter) at 0; Program #1 moves first.\n"
       "(zundbg) break death\n"
       "Breakpoint 1 when a process ends.\n"
       "(zundbg) continue\n"
       "2 #2 0 0 DAT.F   #     0, #     0\n"
       "Breakpoint 1: the last process of Program #2 ended at 0.\n"
       "The round ended after 2 steps.\n"
       "Program #1 has won the round.\n"
       "(zundbg) where\n"
       "The round ended after 2 steps.\n"
       "Program #1 has won the round.\n"
       "(zundbg) queue 2\n"
       "Program #2: 0 processes\n"
       "(zundbg) list 0 2\n"
       "      0  DAT.F   #     0, #     0  loop:  #1 at 1\n"
       "      1  DAT.F   $     0, $     0\n"
       "(zundbg) map 95..105\n"
       "Words 95 to 105, 1 word a cell (. unwritten, 1 2 the last writer, + set by hand, * a process):\n"
       "  95 .....1*....\n"},
      {"P-space under the '94 rules", {"--hill", "94", "keeper.red", "sitter.red", "--seed", "5"},
       "pspace 1\nstep 3\npspace 1\nlist slot 1\nback 3\npspace 1\nbreak 100\ncontinue\n",
       "Round 0: Program #1 (Keeper) at 0, Program #2 (Sitter) at 3153; Program #1 moves first.\n"
       "(zundbg) pspace 1\n"
       "Program #1's P-space, 500 cells: 0=7999 (the other 499 hold 0)\n"
       "(zundbg) step 3\n"
       "1 #1 1 0 STP.AB  #     7, #     3 => pspace 3 7\n"
       "2 #2 1 3153 JMP.B   $     0, $     0\n"
       "3 #1 1 1 LDP.AB  #     3, $     2 => 3 DAT.F   #     0, #     7\n"
       "(zundbg) pspace 1\n"
       "Program #1's P-space, 500 cells: 0=7999 3=7 (the other 498 hold 0)\n"
       "(zundbg) list slot 1\n"
       "      3  DAT.F   #     0, #     7  slot:  #1 at 3\n"
       "(zundbg) back 3\n"
       "At the start of the round.\n"
       "(zundbg) pspace 1\n"
       "Program #1's P-space, 500 cells: 0=7999 (the other 499 hold 0)\n"
       // A breakpoint that is never reached: on to the end.
       "(zundbg) break 100\n"
       "Breakpoint 1 at 100.\n"
       "(zundbg) continue\n"
       "160000 #2 1 3153 JMP.B   $     0, $     0\n"
       "The round ended after 160000 steps.\n"
       "The round was a draw between Program #1 and Program #2.\n"},
      {"the next round reads the P-space that the last one left",
       {"--hill", "94", "keeper.red", "sitter.red", "--seed", "5", "--round", "1"}, "pspace 1\n",
       "Round 1: Program #1 (Keeper) at 0, Program #2 (Sitter) at 7594; Program #2 moves first.\n"
       "(zundbg) pspace 1\n"
       "Program #1's P-space, 500 cells: 0=2 3=7 (the other 498 hold 0)\n"},
      {"a paper's new processes, and an opcode breakpoint", {"paper.red", "imp.red", "--at", "4000"},
       "break spl\ncontinue\ncontinue\nqueue 1\ndelete\nbreak opcode JMP\ncontinue\n",
       "Round 0: Program #1 (Paper) at 4000, Program #2 (Imp) at 0; Program #1 moves first.\n"
       "(zundbg) break spl\n"
       "Breakpoint 1 when a process is added.\n"
       "(zundbg) continue\n"
       "1 #1 2 4000 SPL.B   $     0, $     0\n"
       "Breakpoint 1: Program #1 added a process at 4000; 2 processes now.\n"
       "(zundbg) continue\n"
       "5 #1 3 4000 SPL.B   $     0, $     0\n"
       "Breakpoint 1: Program #1 added a process at 4000; 3 processes now.\n"
       "(zundbg) queue 1\n"
       "Program #1: 3 processes: 4002 4001 4000\n"
       "(zundbg) delete\n"
       "Removed every breakpoint and watch.\n"
       "(zundbg) break opcode JMP\n"
       "Breakpoint 2 before JMP runs.\n"
       "(zundbg) continue\n"
       "6 #2 1 2 MOV.I   $     0, $     1 => 3 MOV.I   $     0, $     1\n"
       "Breakpoint 2: Program #1 runs JMP at 4002 next.\n"},
      {"warriors of one PIN share their cells but their results", {"--hill", "94", "pinned.red", "twin.red", "--seed", "5"},
       "step 1\npspace 2\n",
       "Round 0: Program #1 (Keeper) at 0, Program #2 (Twin) at 6638; Program #1 moves first.\n"
       "(zundbg) step 1\n"
       "1 #1 1 0 STP.AB  #     7, #     3 => pspace 3 7\n"
       "(zundbg) pspace 2\n"
       "Program #2's P-space, 500 cells: 0=7999 3=7 (the other 498 hold 0)\n"},
      {"an edit, then on from there; before it the round is as it was", {"sitter.red"},
       "step 5\nset loop DAT 0, 0\ncontinue\nback 3\nlist loop 1\ngoto 6\nlist loop 1\n",
       "Round 0: Program #1 (Sitter) at 0; Program #1 moves first.\n"
       "(zundbg) step 5\n"
       "1 #1 1 0 JMP.B   $     0, $     0\n"
       "2 #1 1 0 JMP.B   $     0, $     0\n"
       "3 #1 1 0 JMP.B   $     0, $     0\n"
       "4 #1 1 0 JMP.B   $     0, $     0\n"
       "5 #1 1 0 JMP.B   $     0, $     0\n"
       "(zundbg) set loop DAT 0, 0\n"
       "Set 0 to DAT.F   $     0, $     0 after step 5; the round now runs 6 steps.\n"
       "(zundbg) continue\n"
       "6 #1 0 0 DAT.F   $     0, $     0\n"
       "The round ended after 6 steps.\n"
       "Program #1 ran out of processes.\n"
       "(zundbg) back 3\n"
       "3 #1 1 0 JMP.B   $     0, $     0\n"
       "(zundbg) list loop 1\n"
       "=>    0  JMP.B   $     0, $     0  loop:  #1 loaded  procs #1\n"
       "(zundbg) goto 6\n"
       "6 #1 0 0 DAT.F   $     0, $     0\n"
       "The round ended after 6 steps.\n"
       "Program #1 ran out of processes.\n"
       "(zundbg) list loop 1\n"
       "      0  DAT.F   $     0, $     0  loop:  set at 5\n"},
      {"an edit before the first step: a round of one step", {"sitter.red"},
       "set loop DAT 0, 0\ncontinue\n",
       "Round 0: Program #1 (Sitter) at 0; Program #1 moves first.\n"
       "(zundbg) set loop DAT 0, 0\n"
       "Set 0 to DAT.F   $     0, $     0 after step 0; the round now runs 1 step.\n"
       "(zundbg) continue\n"
       "1 #1 0 0 DAT.F   $     0, $     0\n"
       "The round ended after 1 step.\n"
       "Program #1 ran out of processes.\n"},
  };
  // The checks are EXPECTs, so one wrong session does not hide the others, and the trace names the
  // case that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = debug(c.arguments, c.script);
    EXPECT_EQ(result.out, c.out);
  }
}

// `set` reads a sum as the warriors were read: 10-2*3+1 is 3 the hills' way
// and 5 as C reads it.
TEST_F(ZundbgTest, SetReadsSumsAsTheBattleDoes) {
  // The two results come from the grouping: 10-(2*3+1) is 3, while (10-2*3)+1 is 5.
  struct Case {
    std::vector<std::string> arguments;
    std::string word;
  };
  // Each hill appears twice, first with its own default and then with the option that turns it
  // round: 94nop gives 3 unless --c-arithmetic is set, zunak gives 5 unless --hill-arithmetic is
  // set.
  const std::vector<Case> cases = {
      {{"--hill", "94nop"}, "DAT.F   #     3, $     0"},
      {{"--hill", "94nop", "--c-arithmetic"}, "DAT.F   #     5, $     0"},
      {{"--hill", "zunak"}, "DAT.F   #     5, $     0"},
      {{"--hill", "zunak", "--hill-arithmetic"}, "DAT.F   #     3, $     0"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("sitter.red");
    // With the warrior appended there are three arguments, or four where the case has an
    // arithmetic option. That option is then at index 2 and joins the hill's name in the trace.
    SCOPED_TRACE(arguments[1] + (arguments.size() > 3 ? " " + arguments[2] : ""));
    const ProcessResult result = debug(arguments, "set 0 DAT #10-2*3+1, 0\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(linesOf(result.out).at(2).substr(0, 33), "Set 0 to " + c.word) << result.out;
  }
}

// What a session shows after its first command: the core, the queues and the
// next step, at the point that command reached.
std::string viewAfter(const std::string& out) {
  // The commands that move to the target contain no list, so the first one found begins the common
  // view. What comes before it differs by design, as `step` prints its steps and `goto` only the
  // one it reaches. Without a match the whole output is returned and shows up in the failure.
  const std::size_t second = out.find("(zundbg) list");
  return second == std::string::npos ? out : out.substr(second);
}

// Reaches each target once by plain steps from the start, then by four other ways, and expects the
// same view each time. The comparison thus needs no stored output, only that every way leads to
// the same state.
TEST_F(ZundbgTest, BackAndGotoGiveWhatStepsForwardGive) {
  // A paper against an imp: many processes, and points on both sides of
  // the checkpoints kept every 16384 steps.
  const std::vector<std::string> arguments = {"paper.red", "imp.red", "--at", "4000"};
  // The listings cover addresses 3990 to 4019, round the paper's load address, and 0 to 19, where
  // the imp starts. The queues, `where` and `info` add the state that the core does not show.
  const std::string view = "list 3990 30\nlist 0 20\nqueue 1\nqueue 2\nwhere\ninfo\n";
  // 16384 and 16385 lie on a checkpoint and one step past it, 1 and 700 before the first one, and
  // 40000 after the second, at 32768.
  for (const int target : {1, 700, 16384, 16385, 40000}) {
    SCOPED_TRACE(target);
    const ProcessResult fresh = debug(arguments, "step " + std::to_string(target) + "\n" + view);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    // In order: straight forward from the start; back from step 50000, by 10000 steps for the
    // target 40000; back from the round's end; and from 16383, the step before a checkpoint, which
    // moves backward for the small targets and forward over the checkpoint for the large ones.
    const std::vector<std::string> moves = {
        "goto " + std::to_string(target),
        "goto 50000\nback " + std::to_string(50000 - target),
        "continue\ngoto " + std::to_string(target),
        "goto 16383\ngoto " + std::to_string(target),
    };
    for (const std::string& move : moves) {
      SCOPED_TRACE(move);
      const ProcessResult moved = debug(arguments, move + "\n" + view);
      ASSERT_EQ(moved.status, 0) << moved.err;
      EXPECT_EQ(viewAfter(moved.out), viewAfter(fresh.out));
    }
  }
}

// Base64 as the page holds its trace.
std::string fromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  // Holds the bits read so far, newest lowest. Old bits are not cleared: they move out at the top,
  // which is well defined for an unsigned type, and the mask below keeps them out of each byte.
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    // Characters outside the alphabet, such as line breaks and the = padding, are passed over
    // without adding bits.
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) {
      continue;
    }
    // Six bits come in per character and a byte goes out once eight are there. For "TWFu", T is 19
    // and W is 22: after both, bits is 19*64+22 = 1238 and count is 12, so the byte is 1238 >> 4 =
    // 77, an M, and 4 bits wait for the next character. The four characters give "Man".
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  // Fewer than eight bits can be left over here, the filling of a padded last group, and they are
  // dropped.
  return bytes;
}

// Returns what stands between the first `open` and the first `close` after it. Without `open` the
// result is empty; without `close` it is the rest of the text, since substr cuts the overlong
// length at the end.
std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t begin = text.find(open);
  if (begin == std::string::npos) {
    return "";
  }
  const std::size_t from = begin + open.size();
  return text.substr(from, text.find(close, from) - from);
}

// Plays the same round in both programs and compares their records: Zundbg's JSON lines against
// the trace that Zunwatch puts in its page, decoded with the project's own decodeTrace. A change
// to how either one places warriors or runs steps makes them disagree here.
TEST_F(ZundbgTest, TheTraceIsWhatZunwatchRecords) {
  // These vary what decides a round: the rules, the cycle limit, a seed with a later round, a
  // placement seed, one or two fixed addresses, and a warrior alone. Both programs get the same
  // list, so a case may only use options that both accept.
  const std::vector<std::vector<std::string>> rounds = {
      {"paper.red", "dwarf.red", "--seed", "7", "--round", "3"},
      {"--hill", "94nop", "--max-cycles", "6000", "paper.red", "dwarf.red", "--seed", "7", "--round", "2"},
      {"--hill", "94", "--max-cycles", "6000", "keeper.red", "imp.red", "--placement-seed", "99", "--round", "1"},
      {"--hill", "94", "--max-cycles", "3000", "paper.red", "--at", "4000", "imp.red"},
      {"imp.red"},
      {"dwarf.red", "paper.red", "--at", "100,5000"},
  };
  for (const std::vector<std::string>& round : rounds) {
    SCOPED_TRACE(round[0] + " ... " + round.back());
    std::vector<std::string> dbg = round;
    dbg.insert(dbg.end(), {"--trace", "trace.jsonl", "--trace-json"});
    const ProcessResult traced = run(dbg);
    ASSERT_EQ(traced.status, 0) << traced.err;
    std::vector<std::string> watch = round;
    watch.insert(watch.end(), {"-o", "page.html"});
    const ProcessResult watched = runProcess(ZUNWATCH_PATH, watch, dir_.path());
    ASSERT_EQ(watched.status, 0) << watched.err;
    // Standard output must agree as well, not only the recorded steps.
    EXPECT_EQ(traced.out, watched.out);

    const std::string page = readFile(dir_ / "page.html");
    const nlohmann::json battle =
        nlohmann::json::parse(between(page, "<script type=\"application/json\" id=\"battle\">", "</script>"));
    // The core size and the programs' starts come from the page's battle JSON. They are set before
    // decodeTrace gets the same object, which then holds the steps and writes read below.
    Trace recorded;
    recorded.coreSize = battle["coreSize"];
    for (const nlohmann::json& program : battle["programs"]) {
      recorded.starts.push_back(program["start"]);
    }
    ASSERT_TRUE(decodeTrace(fromBase64(between(page, "id=\"trace\">", "</script>")), recorded));
    const std::vector<std::string> lines = linesOf(readFile(dir_ / "trace.jsonl"));
    // Must stop the test on failure: the loop counts the lines and uses the same index for the
    // recorded steps.
    ASSERT_EQ(lines.size(), recorded.steps.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const nlohmann::json step = nlohmann::json::parse(lines[i]);
      const TraceStep& expected = recorded.steps[i];
      // The JSON counts steps and programs from 1, the decoded trace from 0, hence the + 1 here
      // and on the next line.
      ASSERT_EQ(step["step"], i + 1);
      ASSERT_EQ(step["program"], expected.program + 1) << i;
      ASSERT_EQ(step["pc"], expected.pc) << i;
      ASSERT_EQ(step["processes"], expected.processes) << i;
      // All steps share one list of writes, and a step owns the part from firstWrite up to, but
      // without, writeEnd(i). With 5 and 7, recorded writes 5 and 6 are compared with the line's
      // writes 0 and 1. The sizes are checked first so that the indexing below stays in range.
      ASSERT_EQ(step["writes"].size(), recorded.writeEnd(i) - expected.firstWrite) << i;
      for (std::size_t w = expected.firstWrite; w < recorded.writeEnd(i); ++w) {
        const nlohmann::json& write = step["writes"][w - expected.firstWrite];
        ASSERT_EQ(write["address"], recorded.writes[w].address) << i;
        ASSERT_EQ(write["low"], recorded.writes[w].word.low) << i;
        ASSERT_EQ(write["high"], recorded.writes[w].word.high) << i;
      }
    }
  }
}

// The hit at 100 writes its bomb to 100 - 100 = 0, the sitter's only word, so the round has just
// two steps and the whole file can be written out here.
TEST_F(ZundbgTest, TheTextTraceHasALineForEveryStep) {
  const ProcessResult traced = run({"hit.red", "sitter.red", "--at", "100", "--trace", "trace.txt"});
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.out, "Program #1 has won the round.\n");
  EXPECT_EQ(readFile(dir_ / "trace.txt"),
            "1 #1 1 100 MOV.I   $     1, $  -100 => 0 DAT.F   #     0, #     0\n"
            "2 #2 0 0 DAT.F   #     0, #     0\n");
  // The trace command writes the steps run from then on, as --trace does.
  const ProcessResult session =
      debug({"hit.red", "sitter.red", "--at", "100"}, "trace part.txt\ncontinue\nuntrace\n");
  EXPECT_EQ(session.status, 0) << session.err;
  // Tracing began before step 1 and `continue` ran to the end, so the two files must be equal byte
  // for byte.
  EXPECT_EQ(readFile(dir_ / "part.txt"), readFile(dir_ / "trace.txt"));
}

// A refused command gives exit status 1 and a message with the script's name and the line's
// number, counted from 1. Standard error is compared whole, so a second message would fail the
// test too.
TEST_F(ZundbgTest, ARefusedCommandEndsAScriptWithItsLine) {
  struct Case {
    std::string script;
    std::string err;
  };
  // Here the imp is Program #1, at 4000, and the dwarf Program #2, so 2.imp is unknown although
  // the label exists in the other warrior. Setting 4000 to a DAT kills the imp in its first step,
  // which leaves a round of 1 step and puts step 2 past its end. STP is refused because these
  // sessions run without --hill; it is an opcode under the '94 rules.
  const std::vector<Case> cases = {
      {"step\nfly\n", "Zundbg: error: script.txt:2: unknown command 'fly' (help lists the commands)\n"},
      {"break nowhere\n", "Zundbg: error: script.txt:1: break: unknown label 'nowhere'\n"},
      {"break 2.imp\n", "Zundbg: error: script.txt:1: break: unknown label '2.imp'\n"},
      {"list 1+\n", "Zundbg: error: script.txt:1: list: an address is missing\n"},
      {"goto 80002\n",
       "Zundbg: error: script.txt:1: goto: step 80002 is past the end of the round, which has 80001 steps\n"},
      {"set 4000 DAT 0, 0\ngoto 2\n",
       "Zundbg: error: script.txt:2: goto: step 2 is past the end of the round, which has 1 step\n"},
      {"goto -1\n", "Zundbg: error: script.txt:1: goto: give the step to go to, a number from 0\n"},
      {"step 0\n", "Zundbg: error: script.txt:1: step: '0' is not a count from 1 on\n"},
      {"queue 3\n", "Zundbg: error: script.txt:1: queue: '3' is not a program: give 1 or 2\n"},
      {"break opcode FOO\n", "Zundbg: error: script.txt:1: break opcode: 'FOO' is not an opcode of these rules\n"},
      {"break opcode STP\n", "Zundbg: error: script.txt:1: break opcode: 'STP' is not an opcode of these rules\n"},
      {"delete 4\n", "Zundbg: error: script.txt:1: delete: there is no breakpoint or watch '4'\n"},
      {"set 5 FOO 1\n", "Zundbg: error: script.txt:1: set: set:1:1: error: unknown opcode 'FOO'; did you mean 'FOR'?\n"},
      {"trace missing/trace.txt\n", "Zundbg: error: script.txt:1: trace: missing/trace.txt cannot be written\n"},
      {"untrace\n", "Zundbg: error: script.txt:1: untrace: no trace file is being written\n"},
      {"continue\nstep\n",
       "Zundbg: error: script.txt:2: step: the round has ended (back or goto moves into it again)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ProcessResult result = debug({"imp.red", "dwarf.red", "--at", "4000"}, c.script);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// Commands from standard input have the bound of a command file on each
// line: an endless line ends in a message, after the lines before it ran.
TEST_F(ZundbgTest, ALineOfStandardInputPastTheBoundIsRefused) {
  // The second line has 1048577 characters, one more than 1 MiB. The `step` before it makes the
  // refused line number 2.
  writeFile(dir_ / "long.txt", "step\n" + std::string((1u << 20) + 1, 'x') + "\n");
  struct Case {
    std::string input;
    int line;  // the refused one
  };
  // /dev/zero gives no newline and no end, so the refusal has to come from counting while reading,
  // not from looking at a finished line.
  const std::vector<Case> cases = {{"long.txt", 2}, {"/dev/zero", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The shell is there for the redirection. The program and the input file are passed as $0 and
    // $1, so their paths need no quoting inside the command text, and exec makes the exit status
    // Zundbg's own.
    const ProcessResult result =
        runProcess("/bin/sh", {"-c", "exec \"$0\" imp.red < \"$1\"", ZUNDBG_PATH, c.input}, dir_.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Zundbg: error: standard input:" + std::to_string(c.line) +
                              ": the line is longer than 1 MiB, the most that a line of commands may have\n");
  }
  // A line of the bound itself is read, as a command.
  writeFile(dir_ / "bound.txt", std::string(1u << 20, 'x') + "\n");
  const ProcessResult bound =
      runProcess("/bin/sh", {"-c", "exec \"$0\" imp.red < bound.txt", ZUNDBG_PATH}, dir_.path());
  EXPECT_EQ(bound.status, 1);
  // The message for an unknown command repeats the command, here a million characters, so only the
  // start is shown on failure.
  EXPECT_NE(bound.err.find("standard input:1: unknown command"), std::string::npos) << bound.err.substr(0, 200);
}

// Each case must end with status 1 and a message holding the given part, before any session
// starts.
TEST_F(ZundbgTest, BadCommandLinesAreRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;  // a part of standard error
  };
  // Two of the bounds have their accepted side elsewhere: --round 2147483647 is refused here while
  // 2147483646 is played in the test of far rounds, and 1000000 is refused only for a warrior that
  // uses P-space. Naming a warrior as the trace file must be refused before the file is opened for
  // writing, or imp.red would be lost to the cases after it.
  const std::vector<Case> cases = {
      {{}, "WARRIOR"},
      {{"imp.red", "--commands", "missing.txt"}, "missing.txt: error: cannot open: No such file or directory"},
      {{"imp.red", "--commands", "/dev/zero"}, "/dev/zero: error: is larger than 1 MiB, too large for a command file"},
      {{"imp.red", "--trace", "missing/t.txt"}, "missing/t.txt"},
      {{"imp.red", "--trace", "imp.red"}, "imp.red: error: is one of the warriors"},
      {{"imp.red", "--trace-json"}, "--trace"},
      {{"imp.red", "--trace", "t.txt", "--commands", "c.txt"}, "--trace writes the whole round"},
      {{"imp.red", "imp.red", "--seed", "-1"}, "Zundbg: error: --seed: '-1' is not a number"},
      {{"imp.red", "imp.red", "--round", "2147483647", "--seed", "1"}, "--round"},
      {{"--hill", "94", "keeper.red", "imp.red", "--seed", "1", "--round", "1000000"},
       "Zundbg: error: --round: 1000000 is more rounds than are played before it where the warriors use P-space "
       "(at most 999999)\n"},
      {{"-D", "X=1", "imp.red"}, "-D: needs --hill NAME"},
      {{"imp.red", "imp.red", "--at", "1,2,3"}, "Zundbg: error: --at: '1,2,3' is not an address, nor two addresses A,B\n"},
      {{"--hill", "94", "imp.red", "imp.red", "--at", "5,4000"},
       "Zundbg: error: --at: with --hill, Program #1 is loaded at 0; give Program #2's address alone\n"},
      {{"missing.red"}, "missing.red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ProcessResult result = run(c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    // A command line refused for another option must not have created the trace file. The check
    // runs after every case, and since the directory is shared, a file left by one case would fail
    // the later ones as well.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "t.txt"));
  }
}

// The round number has to stay last in each list, because the heading is checked against
// round.back(). The second case has the rules with P-space but warriors that do not use it, so it
// too must be reached directly.
TEST_F(ZundbgTest, FarRoundsAreReachedWithoutPlayingTheRoundsBefore) {
  // Round 2^31 - 2 of a '94 match of warriors without P-space is placed from
  // the random value alone; a warrior that uses P-space is played to its
  // round. Both agree with Zunwatch.
  const std::vector<std::vector<std::string>> rounds = {
      {"--hill", "94nop", "dwarf.red", "imp.red", "--seed", "1", "--round", "2147483646"},
      {"--hill", "94", "dwarf.red", "imp.red", "-D", "X=3", "--seed", "1", "--round", "2147483646"},
      {"--hill", "94", "keeper.red", "imp.red", "--seed", "1", "--round", "500"},
  };
  for (const std::vector<std::string>& round : rounds) {
    SCOPED_TRACE(round[1]);
    const ProcessResult session = debug(round, "where\n");
    EXPECT_EQ(session.status, 0) << session.err;
    // rfind with position 0 matches only at the very start, so this tests a prefix.
    EXPECT_EQ(session.out.rfind("Round " + round.back() + ": ", 0), 0u) << session.out;
    std::vector<std::string> watch = round;
    watch.insert(watch.end(), {"-o", "page.html"});
    EXPECT_EQ(runProcess(ZUNWATCH_PATH, watch, dir_.path()).status, 0);
    const std::string page = readFile(dir_ / "page.html");
    const nlohmann::json battle =
        nlohmann::json::parse(between(page, "<script type=\"application/json\" id=\"battle\">", "</script>"));
    // Index 1 is Program #2, the imp in every case. Its load address in Zunwatch's page must be
    // the one in Zundbg's heading.
    EXPECT_NE(session.out.find("Program #2 (Imp) at " + std::to_string(battle["programs"][1]["load"].get<int>())),
              std::string::npos);
  }
}

// The usage text must begin a line that is not the first, and the version output is compared
// whole, so nothing else may be printed with it.
TEST_F(ZundbgTest, HelpAndVersion) {
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\nUsage: Zundbg [OPTIONS] WARRIOR [WARRIOR]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--commands"), std::string::npos);
  const ProcessResult version = run({"--version"});
  EXPECT_EQ(version.out, "Zundbg " + std::string(ZUN_VERSION) + "\n");
  // The commands' own help.
  const ProcessResult commands = debug({"imp.red"}, "help\n");
  EXPECT_NE(commands.out.find("  step [N]            run N instructions (default 1)  (s)\n"), std::string::npos)
      << commands.out;
}

// Takes the commands out of the README, runs them, and expects the README's text back. Changing
// the tool's output or the example warriors therefore means changing the README too.
TEST_F(ZundbgTest, TheReadmesWorkedExampleShowsWhatTheToolPrints) {
  // The session as the README shows it: after the command line, each line
  // indented by four spaces, the commands after "(zundbg) ".
  const std::string readme = readFile(ZUN_README);
  // Must match the README letter for letter, indentation and line end included. The options are
  // not read from it but repeated in the call to debug() below, so the two have to be changed
  // together.
  const std::string start = "    $ build/default/bin/Zundbg examples/bomber.red examples/scanner.red --at 4000\n";
  const std::size_t from = readme.find(start);
  ASSERT_NE(from, std::string::npos);
  std::string shown;
  std::string script;
  std::istringstream block(readme.substr(from + start.size()));
  // The block ends at the first line that is not indented by four spaces. A blank line without the
  // indentation would end it as well, and cut the session short.
  for (std::string line; std::getline(block, line) && line.rfind("    ", 0) == 0;) {
    shown += line.substr(4) + "\n";
    // The indentation is 4 characters and "(zundbg) " 9, so the command begins at 13. A prompt
    // with nothing after it becomes an empty line in the script, which repeats the command before
    // it.
    if (line.rfind("    (zundbg) ", 0) == 0) {
      script += line.substr(13) + "\n";
    }
  }
  const std::string examples = ZUN_EXAMPLES_DIR;
  // The README's paths are relative to the project, while the session runs in the temporary
  // directory, so the examples are named by the directory that the build passes in.
  const ProcessResult session = debug({examples + "/bomber.red", examples + "/scanner.red", "--at", "4000"}, script);
  EXPECT_EQ(session.status, 0) << session.err;
  EXPECT_EQ(session.out, shown);
}

}  // namespace
