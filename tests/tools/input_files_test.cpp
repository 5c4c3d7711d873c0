// The tools read their inputs whole with a bound, whatever the file is: a
// device without an end is refused once it passes the bound, and a pipe or a
// named pipe is read to its end as a file is.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

class InputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"bomber.red", "scanner.red", "runner.red", "94/stone.red", "94/paper.red"}) {
      fs::copy_file(fs::path(SAMPLES_DIR) / name, dir_ / fs::path(name).filename());
    }
  }

  ProcessResult run(const std::string& tool, const std::vector<std::string>& arguments) {
    return runProcess(tool, arguments, dir_.path());
  }

  // Runs `script` with bash in the test's directory, with $ZUNTOUR and the
  // other tools' paths set.
  ProcessResult shell(const std::string& script) {
    const std::string tools = "ZUNASM='" + std::string(ZUNASM_PATH) + "' ZUNTOUR='" + ZUNTOUR_PATH +
                              "' ZUNOPT='" + ZUNOPT_PATH + "'; ";
    return runProcess("/bin/bash", {"-c", tools + script}, dir_.path());
  }

  static void expectSame(const ProcessResult& actual, const ProcessResult& expected) {
    EXPECT_EQ(actual.out, expected.out);
    EXPECT_EQ(actual.err, expected.err);
    EXPECT_EQ(actual.status, expected.status);
  }

  TempDir dir_;
};

TEST_F(InputFilesTest, AnEndlessDeviceIsRefusedPastTheBound) {
  fs::create_symlink("/dev/zero", dir_ / "zero.obj");
  const std::string source = "/dev/zero: error: is larger than 4 MiB, too large for a source file\n";
  const struct {
    std::string tool;
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {ZUNASM_PATH, {"/dev/zero"}, source},
      {ZUNTOUR_PATH, {"--seed", "1", "bomber.red", "/dev/zero"}, source},
      {ZUNTOUR_PATH, {"--seed", "1", "bomber.red", "zero.obj"},
       "zero.obj: error: is larger than 1 MiB, too large for an object file\n"},
      {ZUNTOUR_PATH, {"--merge", "/dev/zero"}, "/dev/zero: error: is larger than 256 MiB, too large for a tournament result\n"},
      {ZUNWATCH_PATH, {"/dev/zero", "bomber.red", "-o", "page.html"}, source},
      {ZUNOPT_PATH, {"--vary", "STEP=2..4/2", "--bench", "/dev/zero", "stone.red"}, source},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProcessResult result = run(c.tool, c.arguments);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, 1);
  }
  EXPECT_FALSE(fs::exists(dir_ / "page.html"));
}

// Zunopt's results may hold up to 1 GiB: under an address-space limit that
// leaves less, the endless device ends in a message, not an abort.
TEST_F(InputFilesTest, ResultsPastTheMemoryThatIsLeftAreRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  for (const char* option : {"--resume", "--merge"}) {
    SCOPED_TRACE(option);
    const ProcessResult result = shell(std::string("ulimit -v 400000; exec \"$ZUNOPT\" ") + option + " /dev/zero");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "/dev/zero: error: cannot get the memory to read it\n");
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(InputFilesTest, PipesAreReadAsFilesAre) {
  // Results and sources to read back through pipes.
  ASSERT_EQ(run(ZUNTOUR_PATH, {"--seed", "1", "--rounds", "5", "--quiet", "--shard", "1/2", "bomber.red",
                               "scanner.red", "runner.red", "--json", "one.json"})
                .status,
            0);
  ASSERT_EQ(run(ZUNTOUR_PATH, {"--seed", "1", "--rounds", "5", "--quiet", "--shard", "2/2", "bomber.red",
                               "scanner.red", "runner.red", "--json", "two.json"})
                .status,
            0);
  ASSERT_EQ(run(ZUNOPT_PATH, {"--seed", "7", "--rounds", "4", "--vary", "STEP=2..8/2", "--bench", "paper.red",
                              "--json", "tuning.json", "--quiet", "stone.red"})
                .status,
            0);

  // A process substitution is a pipe.
  const ProcessResult merged = run(ZUNTOUR_PATH, {"--merge", "one.json", "two.json"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  expectSame(shell("exec \"$ZUNTOUR\" --merge <(cat one.json) <(cat two.json)"), merged);
  const ProcessResult resumed = run(ZUNOPT_PATH, {"--resume", "tuning.json"});
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  expectSame(shell("exec \"$ZUNOPT\" --resume <(cat tuning.json)"), resumed);

  // A named pipe waits for its writer and is then read to its end.
  expectSame(shell("mkfifo shards.json && { cat one.json > shards.json & } && exec \"$ZUNTOUR\" --merge "
                   "shards.json two.json"),
             merged);
  ASSERT_EQ(run(ZUNASM_PATH, {"bomber.red"}).status, 0);
  fs::rename(dir_ / "bomber.obj", dir_ / "expected.obj");
  fs::rename(dir_ / "bomber.red", dir_ / "source.red");
  const ProcessResult assembled = shell("mkfifo bomber.red && { cat source.red > bomber.red & } && exec \"$ZUNASM\" bomber.red");
  EXPECT_EQ(assembled.err, "");
  EXPECT_EQ(assembled.status, 0);
  EXPECT_EQ(readFile(dir_ / "bomber.obj"), readFile(dir_ / "expected.obj"));
}

}  // namespace
