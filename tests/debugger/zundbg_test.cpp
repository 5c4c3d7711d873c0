// Runs the built Zundbg on warriors written by the test, with scripts of
// commands, and compares its whole output.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "trace.h"

namespace {

using namespace testing_support;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

class ZundbgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "imp.red", ";name Imp\nimp MOV 0, 1\n");
    writeFile(dir_ / "dwarf.red",
              ";name Dwarf\n"
              "bomb  DAT #0, #0\n"
              "start ADD #4, bomb\n"
              "      MOV bomb, @bomb\n"
              "      JMP start\n"
              "      END start\n");
    // Bombs Program #2's only word when loaded 100 words after it.
    writeFile(dir_ / "hit.red", ";name Hit\nstart MOV bomb, -100\nbomb DAT #0, #0\n");
    writeFile(dir_ / "sitter.red", ";name Sitter\nloop JMP loop\n");
    writeFile(dir_ / "keeper.red",
              ";name Keeper\n"
              "      STP  #7, #3\n"
              "      LDP  #3, slot\n"
              "loop  JMP  loop\n"
              "slot  DAT  #0, #0\n");
    writeFile(dir_ / "paper.red", ";name Paper\nstart SPL 0\n MOV -1, 100\n JMP -2\n END start\n");
  }

  // Zundbg with `arguments`, reading the commands `script`.
  ProcessResult debug(std::vector<std::string> arguments, const std::string& script) {
    writeFile(dir_ / "script.txt", script);
    arguments.insert(arguments.end(), {"--commands", "script.txt"});
    return runProcess(ZUNDBG_PATH, arguments, dir_.path());
  }

  ProcessResult run(const std::vector<std::string>& arguments) {
    return runProcess(ZUNDBG_PATH, arguments, dir_.path());
  }

  TempDir dir_;
};

TEST_F(ZundbgTest, ScriptedSessionsPrintWhatTheCommandsFind) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string script;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"breakpoints on both warriors' labels, a watch, the queue and a listing",
       {"dwarf.red", "imp.red", "--at", "4000"},
       "where\nstep 3\nlist start 5\nbreak imp+2\ncontinue\n\nqueue 1\ninfo\nwatch bomb\ndelete 1\ngoto 9\ncontinue\n"
       "back 2\ndelete\ncontinue\nquit\nstep\n",
       "Round 0: Program #1 (Dwarf) at 4000, Program #2 (Imp) at 0; Program #1 moves first.\n"
       "(zundbg) where\n"
       "Step 1 is Program #1's (1 process): 4001 ADD.AB  #     4, $    -1  start:\n"
       "(zundbg) step 3\n"
       "1 #1 1 4001 ADD.AB  #     4, $    -1 => 4000 DAT.F   #     0, #     4\n"
       "2 #2 1 0 MOV.I   $     0, $     1 => 1 MOV.I   $     0, $     1\n"
       "3 #1 1 4002 MOV.I   $    -2, @    -2 => 4004 DAT.F   #     0, #     4\n"
       "(zundbg) list start 5\n"
       "   4001  ADD.AB  #     4, $    -1  start:  #1 loaded\n"
       "   4002  MOV.I   $    -2, @    -2  #1 loaded\n"
       "   4003  JMP.B   $    -2, $     0  #1 loaded  procs #1\n"
       "   4004  DAT.F   #     0, #     4  #1 at 3\n"
       "   4005  DAT.F   $     0, $     0\n"
       "(zundbg) break imp+2\n"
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
       "Step 16005 of the round's 80001; 63996 of 80001 instructions left before a draw.\n"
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
       "Watch 2: 4000 was written.\n"
       "(zundbg) back 2\n"
       "11 #1 1 4003 JMP.B   $    -2, $     0\n"
       "(zundbg) delete\n"
       "Removed every breakpoint and watch.\n"
       "(zundbg) continue\n"
       "80001 #1 1 7999 MOV.I   $     0, $     1 => 0 MOV.I   $     0, $     1\n"
       "The round ended after 80001 steps.\n"
       "The round was a draw between Program #1 and Program #2.\n"
       "(zundbg) quit\n"},
      {"a death ends the round", {"hit.red", "sitter.red", "--at", "100"},
       "break death\ncontinue\nwhere\nqueue 2\nlist 0 2\n",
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
       "      1  DAT.F   $     0, $     0\n"},
      {"P-space under the '94 rules", {"--hill", "94", "keeper.red", "sitter.red", "--seed", "5"},
       "pspace 1\nstep 3\npspace 1\nlist slot 1\nback 3\npspace 1\n",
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
       "Program #1's P-space, 500 cells: 0=7999 (the other 499 hold 0)\n"},
      {"the next round reads the P-space that the last one left",
       {"--hill", "94", "keeper.red", "sitter.red", "--seed", "5", "--round", "1"}, "pspace 1\n",
       "Round 1: Program #1 (Keeper) at 0, Program #2 (Sitter) at 7594; Program #2 moves first.\n"
       "(zundbg) pspace 1\n"
       "Program #1's P-space, 500 cells: 0=2 3=7 (the other 498 hold 0)\n"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = debug(c.arguments, c.script);
    EXPECT_EQ(result.out, c.out);
  }
}

}  // namespace
