/*
 * Runs the built tools as separate processes on the example sources and compares their output,
 * messages and exit status. Most tests first build an AssembledSamples, which assembles the plain
 * samples into a temporary directory; later runs use that directory as their working directory and
 * name programs without a path. Matches are played through Zunak, and the demo script is run on
 * the same files. The samples in the 94 folder are handled apart, through printed listings and
 * load files, because they cannot become object files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_lines.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A temporary directory holding the samples, assembled for one core size.
class AssembledSamples {
 public:
  // Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a constructor. A sample that
  // fails to assemble is therefore still listed, and the tests go on with its files perhaps
  // absent.
  explicit AssembledSamples(const std::string& coreSize = "8000") {
    // The iterator does not descend, so the sources in the 94 folder are not picked up here.
    for (const auto& entry : fs::directory_iterator(ZUN_EXAMPLES_DIR)) {
      if (entry.path().extension() != ".red") continue;
      const std::string name = entry.path().stem().string();
      // The output name is relative and the process runs in the temporary directory, so the files
      // land there and not beside the sources.
      const ProcessResult result =
          runProcess(ZUNASM_PATH, {"-s", coreSize, entry.path().string(), name}, dir_.path());
      EXPECT_EQ(result.err, "") << name;
      EXPECT_EQ(result.status, 0) << name;
      names_.push_back(name);
    }
    // Directory order is unspecified, and the tests compare the names with a fixed sorted list.
    std::sort(names_.begin(), names_.end());
  }

  const std::vector<std::string>& names() const { return names_; }
  // The reference is into this object, so it must not outlive it.
  const fs::path& path() const { return dir_.path(); }

  // Runs in the directory of the assembled files, which is why the arguments can be bare program
  // names.
  void expectZunak(const std::vector<std::string>& arguments, const Expected& expected) const {
    expectRun(ZUNAK_PATH, arguments, dir_.path(), expected);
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

// The line break and the indentation belong to the output, which is compared exactly.
const std::string kDraw = "The match was a draw between Program #1\n   and Program #2.\n";

// Every sample program assembles without an error or a warning.
TEST(AssemblerSamples, EverySampleAssemblesCleanly) {
  const AssembledSamples samples;
  // A new sample has to be added to this list, which also catches a directory that yields no
  // sources at all.
  EXPECT_EQ(samples.names(), (std::vector<std::string>{"bomber", "factorial", "ladder", "runner", "scanner", "sitter",
                                                       "splitter", "stepper", "triangle"}));
  for (const std::string& name : samples.names()) {
    EXPECT_TRUE(fs::exists(samples.path() / (name + ".obj"))) << name;
    EXPECT_TRUE(fs::exists(samples.path() / (name + ".map"))) << name;
  }
}

TEST(AssemblerSamples, SingleRunsHandBackTheirResults) {
  const AssembledSamples samples;
  // The values are 6! = 720 and 1+2+...+10 = 55, each handed back by a program that runs alone.
  for (const auto& [name, value] : {std::pair("factorial", "720"), std::pair("triangle", "55")}) {
    SCOPED_TRACE(name);
    samples.expectZunak({name}, {kHeaderLine + coreSizeLine(8000) + "Result is: " + value + "\n"});
  }
}

// The bomber and the scanner kill a one-word program that sits still in
// every round, wherever placement puts it and whichever program moves
// first. In a core of 200 words the sitter always lies 100 words from them,
// a word that only the bomber's second sweep covers.
TEST(AssemblerSamples, BomberAndScannerKillTheSitterInEveryRound) {
  for (const std::uint32_t coreSize : {8000u, 200u}) {
    // Assembled anew for each core size, since the size is given to the assembler and not only to
    // the match.
    const AssembledSamples samples(std::to_string(coreSize));
    const std::string start = kHeaderLine + coreSizeLine(coreSize);
    // Declared as a string, not auto, so that the additions below join text; with auto these would
    // be plain character pointers.
    for (const std::string killer : {"bomber", "scanner"}) {
      SCOPED_TRACE(killer + " in a core of " + std::to_string(coreSize));
      // A win counts 3 points, so ten rounds give 30 to 0.
      samples.expectZunak({killer, "sitter", "10"},
                          {start + repeated("Program #1 has won the match!\n", 10) + killer + " scored: 30\nsitter scored: 0\n"});
      // The same pair with places swapped, so the winner is now Program #2 and the score lines
      // change order too.
      samples.expectZunak({"sitter", killer, "10"},
                          {start + repeated("Program #2 has won the match!\n", 10) + "sitter scored: 0\n" + killer + " scored: 30\n"});
    }
  }
}

// The runner and the splitter's eight runners are never all stopped by the
// bomber or the scanner, and kill nothing themselves.
TEST(AssemblerSamples, RunnerAndSplitterSurviveTheBomberAndTheScanner) {
  const AssembledSamples samples;
  for (const std::string survivor : {"runner", "splitter"}) {
    for (const std::string enemy : {"bomber", "scanner", "sitter"}) {
      SCOPED_TRACE(survivor + " against " + enemy);
      // A draw gives each side 1 point, so ten of them make 10 to 10. A single win by either side
      // in any round would change the text.
      samples.expectZunak({survivor, enemy, "10"}, {kHeaderLine + coreSizeLine(8000) + repeated(kDraw, 10) + survivor +
                                                    " scored: 10\n" + enemy + " scored: 10\n"});
    }
  }
}

// The demo, run on freshly assembled samples, shows a single run, a match
// and a listing.
TEST(AssemblerDemo, ShowsASingleRunAMatchAndAListing) {
  const AssembledSamples samples;
  const std::string start = kHeaderLine + coreSizeLine(8000);
  expectRun("/bin/sh", {ZUN_EXAMPLES_DIR "/demo.sh", ZUNAK_PATH, ZUNLIS_PATH, samples.path().string()},
            fs::temp_directory_path(),
            {"== A single run: factorial computes 6! and hands it back with RET\n"
            "$ Zunak factorial\n" +
                start + "Result is: 720\n\n" +
                "== A ten-round match: the bomber against the sitter, a one-word target\n"
                "$ Zunak bomber sitter 10\n" +
                start + repeated("Program #1 has won the match!\n", 10) +
                "bomber scored: 30\nsitter scored: 0\n\n"
                "== The listing of the bomber, with its labels\n"
                "$ Zunlis bomber\n" +
                kHeaderLine + "Compiled for Core Size:  8000\n" + kRuleLine +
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
                kRuleLine});
}

// The samples in the '94 language assemble cleanly for the 94 hill, need
// its rules, and so are listed but never written as object files.
TEST(AssemblerSamples, SamplesInThe94LanguageNeedItsRules) {
  const TempDir dir;
  std::vector<std::string> names;
  // There is no filter on the extension, so any other file put in this folder is assembled too and
  // breaks the list of names below.
  for (const auto& entry : fs::directory_iterator(fs::path(ZUN_EXAMPLES_DIR) / "94")) {
    const std::string name = entry.path().filename().string();
    names.push_back(name);
    SCOPED_TRACE(name);
    const ProcessResult print = runProcess(ZUNASM_PATH, {"--print", "--hill", "94", entry.path().string()}, dir.path());
    EXPECT_EQ(print.err, "");
    EXPECT_EQ(print.status, 0);
    // Only the start of the line is matched, because what follows the bracket differs from sample
    // to sample.
    EXPECT_NE(print.out.find("\nRules:     '94 ("), std::string::npos) << print.out;
    // The same source that printed without a message must now be refused, with status 1.
    const ProcessResult object = runProcess(ZUNASM_PATH, {"--hill", "94", entry.path().string(), "out"}, dir.path());
    EXPECT_NE(object.err.find("needs the '94 rules"), std::string::npos) << object.err;
    EXPECT_EQ(object.status, 1);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lantern.red", "paper.red", "stone.red", "switcher.red"}));
  // Neither the printing nor the refused runs may leave a file behind, not even a partial one.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Binary mode keeps line ends as written, so the comparison is byte for byte. A file that cannot
// be opened reads as an empty string.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The load file of every sample that other simulators can run, for the 94
// hill: written again from its own text it is the same file, so it holds
// every word as assembled. Two are compared whole; the two single runs hand
// back a value with RET, which is Zunak's alone.
TEST(AssemblerSamples, LoadFilesOfTheSamples) {
  const TempDir dir;
  std::vector<std::string> names;
  for (const fs::path& folder : {fs::path(ZUN_EXAMPLES_DIR), fs::path(ZUN_EXAMPLES_DIR) / "94"}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".red") names.push_back(entry.path().string());
    }
  }
  std::sort(names.begin(), names.end());
  // Nine plain samples and four from the 94 folder. Without this count an empty list would pass
  // the loop below unnoticed.
  ASSERT_EQ(names.size(), 13u);
  for (const std::string& source : names) {
    SCOPED_TRACE(source);
    // All load files share one directory, so two samples with the same stem in the two folders
    // would overwrite each other.
    const std::string name = fs::path(source).stem().string();
    const ProcessResult written = runProcess(ZUNASM_PATH, {"--hill", "94", "--load-file", name + ".rc", source}, dir.path());
    if (name == "factorial" || name == "triangle") {
      EXPECT_NE(written.err.find(": error: the opcode RET is Zunak's own, which a load file for other simulators "
                                 "cannot hold\n"),
                std::string::npos)
          << written.err;
      EXPECT_EQ(written.status, 1);
      // The refusal has to come before anything is left on disk.
      EXPECT_FALSE(fs::exists(dir.path() / (name + ".rc")));
      continue;
    }
    EXPECT_EQ(written.err, "");
    // Stops here on failure, since the load file is read next.
    ASSERT_EQ(written.status, 0);
    const std::string loadFile = readText(dir.path() / (name + ".rc"));
    // Feeds the load file back in as a source, with "-" sending the new one to standard output.
    // Equal text means that nothing was lost in either direction.
    expectRun(ZUNASM_PATH, {"--hill", "94", "--load-file", "-", name + ".rc"}, dir.path(), {loadFile});
  }
  // The operands show how the offsets fit: the SPLs at 0, 1 and 2 with A 4 reach the words 4, 5
  // and 6, and the JMP at 3 with A 1 reaches 4.
  EXPECT_EQ(readText(dir.path() / "ladder.rc"),
            ";redcode-94\n"
            ";name Ladder\n"
            ";author The Zun project\n"
            ";assert CORESIZE == 8000\n"
            "   ORG     0\n"
            "   SPL.B   $     4, $     0\n"
            "   SPL.B   $     4, $     0\n"
            "   SPL.B   $     4, $     0\n"
            "   JMP.B   $     1, $     0\n"
            "   MOV.I   $     0, $     1\n"
            "   MOV.I   $     0, $     1\n"
            "   MOV.I   $     0, $     1\n"
            "   END\n");
  // ORG 2 starts past the two leading DATs. The LDPs at 2 and 3 both have B -2, so they fill words
  // 0 and 1, and PIN is written as a line of its own that takes no word.
  EXPECT_EQ(readText(dir.path() / "switcher.rc"),
            ";redcode-94\n"
            ";name Two Minds\n"
            ";author The Zun developers\n"
            ";assert CORESIZE == 8000\n"
            "   ORG     2\n"
            "   PIN     1994\n"
            "   DAT.F   $     0, $     0\n"
            "   DAT.F   $     0, $     0\n"
            "   LDP.AB  #     0, $    -2\n"
            "   LDP.AB  #     1, $    -2\n"
            "   JMN.B   $     2, $    -4\n"
            "   ADD.AB  #     1, $    -4\n"
            "   MOD.AB  #     2, $    -5\n"
            "   STP.B   $    -6, #     1\n"
            "   JMN.B   $     2, $    -7\n"
            "   MOV.I   $     0, $     1\n"
            "   ADD.AB  #     4, $     3\n"
            "   MOV.I   $     2, @     2\n"
            "   JMP.B   $    -2, $     0\n"
            "   DAT.F   #     0, #     4\n"
            "   END\n");
}

}  // namespace
