// Drives Zundbg on a terminal: a tmux session that the test types into and
// reads back, for line editing, completion, the repeated empty line and
// Ctrl-C at the prompt.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

class ZundbgTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "imp.red") << ";name Imp\nimp MOV 0, 1\n";
    std::ofstream(dir_ / "dwarf.red") << ";name Dwarf\nbomb DAT #0, #0\nstart ADD #4, bomb\n"
                                         "MOV bomb, @bomb\nJMP start\nEND start\n";
    // The server that new-session starts keeps the files it was given open:
    // it gets /dev/null and no other, so that nothing waits for them to close.
    const std::string command = "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; exec '" + std::string(TMUX_PATH) + "' -L " + socket_ +
                                " new-session -d -x 100 -y 50 \"'" + std::string(ZUNDBG_PATH) +
                                "' dwarf.red imp.red --at 4000\" >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(runProcess("/bin/sh", {"-c", command}, dir_.path()).status, 0);
  }

  void TearDown() override { tmux({"kill-server"}); }

  // tmux on a server of this test's own.
  ProcessResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-L", socket_});
    return runProcess(TMUX_PATH, arguments, dir_.path());
  }

  void type(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments = {"send-keys", "-t", "0"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ASSERT_EQ(tmux(arguments).status, 0);
  }

  std::string screen() { return tmux({"capture-pane", "-p", "-t", "0", "-S", "-"}).out; }

  // The screen once it shows `text` (or as it is when it does not, after a
  // long wait).
  std::string screenShowing(const std::string& text) {
    std::string shown;
    for (int i = 0; i < 400; ++i) {
      shown = screen();
      if (shown.find(text) != std::string::npos) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return shown;
  }

  TempDir dir_;
  std::string socket_ = "zundbg-test-" + std::to_string(getpid());
};

TEST_F(ZundbgTerminalTest, EditsCompletesRepeatsAndSurvivesCtrlC) {
  ASSERT_NE(screenShowing("(zundbg)").find("Round 0: Program #1 (Dwarf) at 4000"), std::string::npos);
  // A typing mistake mended with the line editor's keys.
  type({"stpe", "BSpace", "BSpace", "BSpace", "tep 2", "Enter"});
  screenShowing("2 #2 1 0 MOV.I");
  // The empty line repeats the step.
  type({"Enter"});
  screenShowing("4 #2 1 1 MOV.I");
  // Completion of a command, then of a label.
  type({"wh", "Tab", "Enter"});
  screenShowing("Step 5 is Program #1's");
  type({"list sta", "Tab", "1", "Enter"});
  screenShowing("4001  ADD.AB");
  // Ctrl-C at the prompt leaves the session running.
  type({"C-c"});
  type({"bre", "Tab", "bo", "Tab", "Enter"});
  type({"continue", "Enter"});
  const std::string shown = screenShowing("Breakpoint 1: Program #2 runs 4000 (bomb) next.");
  const std::string expected =
      "(zundbg) step 2\n"
      "1 #1 1 4001 ADD.AB  #     4, $    -1 => 4000 DAT.F   #     0, #     4\n"
      "2 #2 1 0 MOV.I   $     0, $     1 => 1 MOV.I   $     0, $     1\n"
      "(zundbg)\n"
      "3 #1 1 4002 MOV.I   $    -2, @    -2 => 4004 DAT.F   #     0, #     4\n"
      "4 #2 1 1 MOV.I   $     0, $     1 => 2 MOV.I   $     0, $     1\n"
      "(zundbg) where\n"
      "Step 5 is Program #1's (1 process): 4003 JMP.B   $    -2, $     0\n"
      "(zundbg) list start 1\n"
      "   4001  ADD.AB  #     4, $    -1  start:  #1 loaded\n";
  EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  EXPECT_NE(shown.find("(zundbg) break bomb\nBreakpoint 1 at 4000 (bomb).\n"), std::string::npos) << shown;
  type({"quit", "Enter"});
}

}  // namespace
