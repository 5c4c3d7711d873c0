// Every tool reports output that could not be written: a run whose standard
// output is lost ends with a message and exit status 1, never status 0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_lines.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;

// One command line to try. The name only labels a failure, while toolName is the prefix that the
// tool puts before its message.
struct ToolCase {
  const char* name;
  const char* tool;
  const char* toolName;
  std::vector<std::string> arguments;
};

// Runs every test once for each way of losing standard output. The files are written anew for each
// test, and b.obj has no map file, which gives the listing its second form.
class LostOutputTest : public ::testing::TestWithParam<OutputTarget> {
 protected:
  LostOutputTest() {
    const std::vector<Instruction> loops{word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0)};
    writeFile(dir_ / "a.obj", objectFileBytes(loops, 8000));
    writeFile(dir_ / "b.obj", objectFileBytes(loops, 8000));
    writeFile(dir_ / "a.map", mapFileBytes(8000, "0\nstart\n"));
    writeFile(dir_ / "a.red", "start JMP start\n");
  }

  TempDir dir_;
};

TEST_P(LostOutputTest, EveryToolSaysSoAndFails) {
  const ToolCase cases[] = {
      {"single run", ZUNAK_PATH, "Zunak", {"a"}},
      {"match", ZUNAK_PATH, "Zunak", {"a", "b", "3"}},
      {"listing", ZUNLIS_PATH, "Zunlis", {"a"}},
      {"listing without its map file", ZUNLIS_PATH, "Zunlis", {"b", "100"}},
      {"help", ZUNASM_PATH, "Zunasm", {"--help"}},
      {"version", ZUNASM_PATH, "Zunasm", {"--version"}},
      {"Zunak's help", ZUNAK_PATH, "Zunak", {"--help"}},
      {"Zunlis's version", ZUNLIS_PATH, "Zunlis", {"--version"}},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected output is empty because runProcess collects none for these targets. The loss
    // shows only in the message and the status.
    expectRun(c.tool, c.arguments, dir_.path(), {"", outputLost(c.toolName), 1}, GetParam());
  }
}

// When a run fails for a reason of its own, standard error holds just that error, with no second
// message about the lost output.
TEST_P(LostOutputTest, ErrorsAreReportedAsBefore) {
  expectRun(ZUNLIS_PATH, {"missing"}, dir_.path(), {"", "Error loading code.\nFile \"missing.obj\" not found.\n", 1},
            GetParam());
  expectRun(ZUNAK_PATH, {}, dir_.path(),
            {"", "Usage: Zunak.exe <input> <input:optional> <# of rounds:optional>\n", 1}, GetParam());
}

TEST_P(LostOutputTest, AssemblingWritesNothingToStandardOutput) {
  // Assembling has nothing to print, so an unusable standard output must not turn success into
  // failure.
  expectRun(ZUNASM_PATH, {"a.red", "out"}, dir_.path(), {"", "", 0}, GetParam());
  // Status 0 alone would not show that the object file was written. With standard output closed, a
  // file that the tool opens may even receive descriptor 1.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "out.obj"));
}

// Collected is left out because its output can be written.
INSTANTIATE_TEST_SUITE_P(Targets, LostOutputTest,
                         ::testing::Values(OutputTarget::FullDevice, OutputTarget::Closed, OutputTarget::BrokenPipe),
                         [](const auto& info) {
                           switch (info.param) {
                             case OutputTarget::FullDevice: return "FullDevice";
                             case OutputTarget::Closed: return "Closed";
                             // Test names must be unique within a suite, so a further target in
                             // the list needs its own case here or it would share this name.
                             default: return "BrokenPipe";
                           }
                         });

}  // namespace
