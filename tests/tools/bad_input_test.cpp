// Bad input to the tools that play warriors, and to the assembler where it
// applies: each case ends with one clear message naming what is at fault,
// exit status 1, nothing on standard output and no file written or touched;
// never a signal.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// JMP 0 jumps to itself and is a whole program in one word, so what is wrong with an object file
// below lies in its core size or its length.
const Instruction kLoops = word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0, Modifier::B);

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "imp.red", "MOV 0, 1\n");
    writeFile(dir_ / "zero.obj", objectFileBytes({kLoops}, 0));
    writeFile(dir_ / "huge.obj", objectFileBytes({kLoops}, 33554433));
    writeFile(dir_ / "small.obj", objectFileBytes({kLoops}, 800));
    // One word short of the 200 that two distances of 100 words make up.
    writeFile(dir_ / "tight.obj", objectFileBytes({kLoops}, 199));
    writeFile(dir_ / "empty.obj", "");
    // The header takes bytes 0 to 30 and the core size 31 to 34, so 33 bytes keep two of its four.
    writeFile(dir_ / "nosize.obj", fileStart(8000).substr(0, 33));
    // 35 bytes come before the records; 11 more hold the first record of 8 and 3 bytes of the
    // second.
    writeFile(dir_ / "cut.obj", objectFileBytes({kLoops, kLoops}, 8000).substr(0, 35 + 11));
    fs::create_directory(dir_ / "folder.obj");
    fs::create_directory(dir_ / "folder.red");
    writeFile(dir_ / "kept.out", "earlier output\n");
  }

  // Sorted, because a directory iterator gives its entries in no fixed order and two listings are
  // compared.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };

  // The listing is taken once, before the first case, so a file that one case leaves behind also
  // fails those after it. Output options go after the case's own arguments.
  void expectRefused(const char* tool, const std::vector<std::string>& outputArguments, const std::vector<Case>& cases) {
    const std::vector<std::string> before = listing();
    for (const Case& c : cases) {
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), outputArguments.begin(), outputArguments.end());
      std::string line;
      for (const std::string& argument : arguments) {
        line += argument + " ";
      }
      SCOPED_TRACE(line);
      // A process ended by a signal has status -1 here, so it cannot pass for the expected 1.
      expectRun(tool, arguments, dir_.path(), {"", c.err, 1});
      // The listing holds names only; a rewrite in place shows just here.
      EXPECT_EQ(readFile(dir_ / "kept.out"), "earlier output\n");
      EXPECT_EQ(listing(), before);
    }
  }

  TempDir dir_;
};

const std::string kOutside = ", outside 1 to 33554432\n";

// The object files and directories that both tools refuse alike.
std::vector<std::pair<std::string, std::string>> badWarriors() {
  return {
      {"zero.obj", "zero.obj: error: compiled for core size 0" + kOutside},
      {"huge.obj", "huge.obj: error: compiled for core size 33554433" + kOutside},
      {"empty.obj", "empty.obj: error: is empty, not an object file\n"},
      {"nosize.obj", "nosize.obj: error: ends before its core size\n"},
      {"cut.obj", "cut.obj: error: ends inside a record: its last 3 bytes are not a whole record of 8\n"},
      {"folder.obj", "folder.obj: error: is a directory, not an object file\n"},
      {"folder.red", "folder.red: error: is a directory, not a source file\n"},
  };
}

TEST_F(BadInputTest, Zuntour) {
  std::vector<Case> cases;
  for (const auto& [file, message] : badWarriors()) {
    cases.push_back({{"--seed", "1", file, "imp.red"}, message});
  }
  cases.push_back({{"--seed", "1", "imp.red", "small.obj", "--core-size", "8000"},
                   "small.obj: error: compiled for core size 800, not the 8000 of --core-size\n"});
  // small.obj is sound and comes first, but a size out of range is reported as such, not as a
  // mismatch with its 800.
  cases.push_back({{"--seed", "1", "small.obj", "imp.red", "zero.obj"},
                   "zero.obj: error: compiled for core size 0" + kOutside});
  cases.push_back({{"--seed", "1", "small.obj", "imp.red", "tight.obj"},
                   "tight.obj: error: compiled for core size 199, not the 800 of small.obj\n"});
  // imp.red is source and brings no core size, so the 199 of tight.obj holds for the run.
  cases.push_back({{"--seed", "1", "tight.obj", "imp.red"},
                   "tight.obj: error: core size 199 leaves no room to place two programs 100 words apart\n"});
  expectRefused(ZUNTOUR_PATH, {"--quiet", "--json", "kept.out"}, cases);
}

TEST_F(BadInputTest, Zunwatch) {
  std::vector<Case> cases;
  for (const auto& [file, message] : badWarriors()) {
    cases.push_back({{file, "imp.red", "--at", "500"}, message});
    // Alone as well: the message must not depend on a second warrior or on --at.
    cases.push_back({{file}, message});
  }
  cases.push_back({{"imp.red", "small.obj", "--core-size", "8000"},
                   "small.obj: error: compiled for core size 800, not the 8000 of --core-size\n"});
  // Addresses run from 0, so 8000 is the first one past the end; with neither --core-size nor an
  // object file the core has 8000 words.
  cases.push_back({{"imp.red", "imp.red", "--at", "8000"},
                   "Zunwatch: error: --at: 8000 is not an address in a core of 8000 words (0 to 7999)\n"});
  cases.push_back({{"small.obj", "imp.red", "--at", "800"},
                   "Zunwatch: error: --at: 800 is not an address in a core of 800 words (0 to 799)\n"});
  cases.push_back({{"imp.red", "imp.red", "--at", "-1"},
                   "Zunwatch: error: --at: -1 is not an address in a core of 8000 words (0 to 7999)\n"});
  cases.push_back({{"tight.obj", "imp.red", "--seed", "1"},
                   "tight.obj: error: core size 199 leaves no room to place two programs 100 words apart\n"});
  cases.push_back({{"imp.red", "--core-size", "33554433"},
                   "Zunwatch: error: --core-size: 33554433 is not a core size from 1 to 33554432\n"});
  // kept.png does not exist beforehand, so the listing shows it if it is written; kept.out is
  // checked by its text.
  expectRefused(ZUNWATCH_PATH, {"-o", "kept.out", "--png", "kept.png"}, cases);
}

TEST_F(BadInputTest, Zunasm) {
  // In the last case the source is sound and the failure comes at the output: the name folder gets
  // .obj added, and folder.obj is a directory.
  expectRefused(ZUNASM_PATH, {},
                {
                    {{"folder.red"}, "folder.red: error: is a directory, not a source file\n"},
                    {{"missing.red"}, "missing.red: error: cannot open: No such file or directory\n"},
                    {{"imp.red", "folder"}, "folder.obj: error: cannot write: Is a directory\n"},
                });
}

}  // namespace
