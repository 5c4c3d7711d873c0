// Zunak and Zunlis answer --help and --version only when the option is the one
// argument. Everywhere else these words are program names as before, so a
// program file named --help.obj stays reachable. The built tools run on files
// written here, and their whole output is compared.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_file.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "version.h"

namespace {

using namespace testing_support;

// The name serves both as a label and as the text that the tool prints about itself, so its
// spelling and case matter.
struct Tool {
  const char* name;
  const char* path;
};
constexpr Tool kTools[] = {{"Zunak", ZUNAK_PATH}, {"Zunlis", ZUNLIS_PATH}};

TEST(SoleOption, HelpAndVersionAsTheOneArgument) {
  // The directory stays empty, so a tool that took the option for a program name would find no
  // file and fail.
  TempDir dir;
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const ProcessResult help = runProcess(tool.path, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the help text may change freely.
    EXPECT_EQ(help.out.rfind("Usage: " + std::string(tool.name) + " NAME", 0), 0u) << help.out;
    // The help must also show the way to reach a program whose name is the option word.
    EXPECT_NE(help.out.find(std::string(tool.name) + " ./--help"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.back(), '\n');

    const ProcessResult version = runProcess(tool.path, {"--version"}, dir.path());
    EXPECT_EQ(version.out, std::string(tool.name) + " " + std::string(kVersion) + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(version.status, 0);
  }
}

TEST(SoleOption, OtherwiseTheWordsAreProgramNames) {
  TempDir dir;
  // The value 7 can be traced through both tools: Zunak prints it as the result and Zunlis shows
  // it as the A field.
  const Instruction returnsSeven = word(Opcode::RET, AddressMode::Immediate, 7, AddressMode::Direct, 0, Modifier::B);
  writeFile(dir / "--help.obj", objectFileBytes({returnsSeven}, 200));
  // The map gives address 0 the label that ends the instruction line in the expected listings.
  writeFile(dir / "--help.map", mapFileBytes(200, "0\nstart\n"));

  const std::string header = std::string(kHeaderText) + "\n";
  // Zunak prints these two lines once the first program has loaded. They therefore come before the
  // error when only the second is missing, and are absent when the first is.
  const std::string emulating = header + "Emulating with core size 200.\n";
  const std::string rule = std::string(80, '-') + "\n";
  const std::string listingHead = header + "Compiled for Core Size:  200\n" + rule +
                                  "Encoded Program Instructions: \n"
                                  "Line:   Instruction:               Label:\n";
  // Takes the name with its extension, since the message shows the file looked for and not the
  // argument as typed.
  auto notFound = [](const std::string& file) { return "Error loading code.\nFile \"" + file + "\" not found.\n"; };

  struct Case {
    const char* tool;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
  };
  // The option words lose their meaning through a path prefix or through further arguments, and -h
  // and --HELP never had it. For "--help 5" the number shifts the printed line from 0 to 5, while
  // the label stays with its instruction. Both --version cases expect a missing file, as only
  // --help.obj was written.
  const Case cases[] = {
      {ZUNAK_PATH, {"./--help"}, emulating + "Result is: 7\n", "", 0},
      {ZUNAK_PATH, {"--help", "missing"}, emulating, notFound("missing.obj"), 1},
      {ZUNAK_PATH, {"--version", "x", "3"}, "", notFound("--version.obj"), 1},
      {ZUNAK_PATH, {"-h"}, "", notFound("-h.obj"), 1},
      {ZUNAK_PATH, {"--HELP"}, "", notFound("--HELP.obj"), 1},
      {ZUNLIS_PATH, {"./--help"}, listingHead + "   0:   RET.B   #    7, $    0     start \n" + rule, "", 0},
      {ZUNLIS_PATH, {"--help", "5"}, listingHead + "   5:   RET.B   #    7, $    0     start \n" + rule, "", 0},
      {ZUNLIS_PATH, {"--version", "5", "6"}, "", notFound("--version.obj"), 1},
      {ZUNLIS_PATH, {"-h"}, "", notFound("-h.obj"), 1},
  };
  for (const Case& c : cases) {
    // Reads the first argument, so every case needs at least one.
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments[0]);
    const ProcessResult result = runProcess(c.tool, c.arguments, dir.path());
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
  }
}

}  // namespace
