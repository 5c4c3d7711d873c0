#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const char kStart[] = ";RedCode Assembly Version 0.09\nEmulating with core size ";

// A temporary directory holding the samples, assembled for one core size.
class AssembledSamples {
 public:
  explicit AssembledSamples(const std::string& coreSize = "8000") {
    for (const auto& entry : fs::directory_iterator(ZUN_EXAMPLES_DIR)) {
      if (entry.path().extension() != ".red") continue;
      const std::string name = entry.path().stem().string();
      const ProcessResult result =
          runProcess(ZUNASM_PATH, {"-s", coreSize, entry.path().string(), name}, dir_.path());
      EXPECT_EQ(result.err, "") << name;
      EXPECT_EQ(result.status, 0) << name;
      names_.push_back(name);
    }
    std::sort(names_.begin(), names_.end());
  }

  const std::vector<std::string>& names() const { return names_; }
  const fs::path& path() const { return dir_.path(); }

  ProcessResult zunak(const std::vector<std::string>& arguments) const {
    return runProcess(ZUNAK_PATH, arguments, dir_.path());
  }

 private:
  TempDir dir_;
  std::vector<std::string> names_;
};

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

const std::string kDraw = "The match was a draw between Program #1\n   and Program #2.\n";

// Every sample program assembles without an error or a warning.
TEST(AssemblerSamples, EverySampleAssemblesCleanly) {
  const AssembledSamples samples;
  EXPECT_EQ(samples.names(), (std::vector<std::string>{"bomber", "factorial", "ladder", "runner", "scanner", "sitter",
                                                       "splitter", "stepper", "triangle"}));
  for (const std::string& name : samples.names()) {
    EXPECT_TRUE(fs::exists(samples.path() / (name + ".obj"))) << name;
    EXPECT_TRUE(fs::exists(samples.path() / (name + ".map"))) << name;
  }
}

TEST(AssemblerSamples, SingleRunsHandBackTheirResults) {
  const AssembledSamples samples;
  for (const auto& [name, value] : {std::pair("factorial", "720"), std::pair("triangle", "55")}) {
    SCOPED_TRACE(name);
    const ProcessResult result = samples.zunak({name});
    EXPECT_EQ(result.out, std::string(kStart) + "8000.\nResult is: " + value + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
}

// The bomber and the scanner kill a one-word program that sits still in
// every round, wherever placement puts it and whichever program moves
// first. In a core of 200 words the sitter always lies 100 words from them,
// a word that only the bomber's second sweep covers.
TEST(AssemblerSamples, BomberAndScannerKillTheSitterInEveryRound) {
  for (const char* coreSize : {"8000", "200"}) {
    const AssembledSamples samples(coreSize);
    for (const char* killer : {"bomber", "scanner"}) {
      SCOPED_TRACE(std::string(killer) + " in a core of " + coreSize);
      ProcessResult result = samples.zunak({killer, "sitter", "10"});
      EXPECT_EQ(result.out, kStart + std::string(coreSize) + ".\n" +
                                repeated("Program #1 has won the match!\n", 10) + killer + " scored: 30\nsitter scored: 0\n");
      EXPECT_EQ(result.err, "");

      result = samples.zunak({"sitter", killer, "10"});
      EXPECT_EQ(result.out, kStart + std::string(coreSize) + ".\n" +
                                repeated("Program #2 has won the match!\n", 10) + "sitter scored: 0\n" + killer + " scored: 30\n");
    }
  }
}

// The runner and the splitter's eight runners are never all stopped by the
// bomber or the scanner, and kill nothing themselves.
TEST(AssemblerSamples, RunnerAndSplitterSurviveTheBomberAndTheScanner) {
  const AssembledSamples samples;
  for (const char* survivor : {"runner", "splitter"}) {
    for (const char* enemy : {"bomber", "scanner", "sitter"}) {
      SCOPED_TRACE(std::string(survivor) + " against " + enemy);
      const ProcessResult result = samples.zunak({survivor, enemy, "10"});
      EXPECT_EQ(result.out, std::string(kStart) + "8000.\n" + repeated(kDraw, 10) + survivor + " scored: 10\n" +
                                enemy + " scored: 10\n");
      EXPECT_EQ(result.err, "");
    }
  }
}

// The demo, run on freshly assembled samples, shows a single run, a match
// and a listing.
TEST(AssemblerDemo, ShowsASingleRunAMatchAndAListing) {
  const AssembledSamples samples;
  const ProcessResult result =
      runProcess("/bin/sh", {ZUN_EXAMPLES_DIR "/demo.sh", ZUNAK_PATH, ZUNLIS_PATH, samples.path().string()},
                 fs::temp_directory_path());
  const std::string dashes(80, '-');
  EXPECT_EQ(result.out,
            "== A single run: factorial computes 6! and hands it back with RET\n"
            "$ Zunak factorial\n" +
                std::string(kStart) + "8000.\nResult is: 720\n\n" +
                "== A ten-round match: the bomber against the sitter, a one-word target\n"
                "$ Zunak bomber sitter 10\n" +
                kStart + "8000.\n" + repeated("Program #1 has won the match!\n", 10) +
                "bomber scored: 30\nsitter scored: 0\n\n"
                "== The listing of the bomber, with its labels\n"
                "$ Zunlis bomber\n"
                ";RedCode Assembly Version 0.09\n"
                "Compiled for Core Size:  8000\n" +
                dashes +
                "\n"
                "Encoded Program Instructions: \n"
                " Line:   Instruction:                 Label:\n"
                "    0:   MOV.I   $    10, @     7     bomber \n"
                "    1:   ADD.AB  #     2, $     6     \n"
                "    2:   DJN.B   $    -2, $     6     \n"
                "    3:   MOV.AB  #     5, $     4     \n"
                "    4:   MOV.AB  #  3994, $     4     \n"
                "    5:   DJN.B   $    -5, $     4     \n"
                "    6:   JMP.B   $     0, $     0     wait \n"
                "    7:   DAT.F   #     0, #     4     aim \n"
                "    8:   DAT.F   #     0, #  3995     count \n"
                "    9:   DAT.F   #     0, #     2     sweeps \n"
                "   10:   DAT.F   #     0, #     0     bomb \n" +
                dashes + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
