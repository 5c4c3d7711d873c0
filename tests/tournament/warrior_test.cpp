/*
 * Checks how loadWarrior turns a source or object file into a named, hashed warrior, and which
 * warnings and errors it gives. Each test writes small files into a temporary directory of its
 * own, loads them for core size 8000 and looks at the returned WarriorLoad. A refused file leaves
 * the warrior empty, and its error begins with the path.
 */
#include "warrior.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/object_file_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// JMP 0, a jump to itself. The fields and the B modifier must equal what the source line assembles
// to, because the hashes of both are compared.
const Instruction kLoops = word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0, Modifier::B);

class WarriorTest : public ::testing::Test {
 protected:
  // Returns the full path, which is what loadWarrior puts at the start of its errors.
  std::string file(const std::string& name, std::string_view bytes) {
    writeFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  TempDir dir_;
};

TEST_F(WarriorTest, SourceTakesItsNameFromTheNameLine) {
  const std::string path = file("imp.red", ";redcode\n;name  Tiny Imp  \n  MOV 0, 1\n");
  const WarriorLoad load = loadWarrior(path, 8000);
  ASSERT_TRUE(load.warrior);
  EXPECT_TRUE(load.errors.empty());
  EXPECT_EQ(load.warrior->name, "Tiny Imp");
  EXPECT_EQ(load.warrior->file, path);
  EXPECT_EQ(load.warrior->words.size(), 1u);
  EXPECT_EQ(load.warrior->hash, contentHash(load.warrior->words, 0));

  // The comment starts with ;name but goes on without a space, so it is no name line, and the name
  // falls back to the file name without its extension.
  const WarriorLoad unnamed = loadWarrior(file("plain.red", ";named after its file\nMOV 0, 1\n"), 8000);
  EXPECT_EQ(unnamed.warrior.value().name, "plain");
}

TEST_F(WarriorTest, ObjectFileIsNamedAfterItsFileAndHashedLikeItsSource) {
  const std::string source = file("loop.red", "JMP 0\n");
  const std::string object = file("loop.obj", objectFileBytes({kLoops}, 8000));
  const WarriorLoad fromObject = loadWarrior(object, 8000);
  ASSERT_TRUE(fromObject.warrior);
  EXPECT_EQ(fromObject.warrior->name, "loop");
  EXPECT_EQ(fromObject.warrior->hash, loadWarrior(source, 8000).warrior.value().hash);
  EXPECT_EQ(objectFileCoreSize(object), 8000u);
}

TEST_F(WarriorTest, LongProgramsAreWarnedAbout) {
  // 101 words is the first length that draws a warning; the 100 words below draw none.
  const WarriorLoad load = loadWarrior(file("long.obj", objectFileBytes(std::vector<Instruction>(101, kLoops), 8000)), 8000);
  ASSERT_TRUE(load.warrior);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_NE(load.warnings[0].find("long.obj: warning: 101 words"), std::string::npos);
  EXPECT_TRUE(loadWarrior(file("full.obj", objectFileBytes(std::vector<Instruction>(100, kLoops), 8000)), 8000)
                  .warnings.empty());
}

TEST_F(WarriorTest, BadFilesAreRefusedWithTheirName) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // what follows the path
  };
  const std::vector<Case> cases{
      {"short.obj", std::string(";RedCode"), ": error: not an object file of this version"},
      {"nosize.obj", fileStart(8000).substr(0, 33), ": error: ends before its core size"},
      {"small.obj", objectFileBytes({kLoops}, 800), ": error: compiled for core size 800, but the tournament uses core size 8000"},
      {"bad.red", "MOV 0, 1\nFOO 1\n", ":2:1: error: "},
      {"new.red", "MOV 0, 1\n  SNE 0, 1\n", ":2:3: error: the opcode SNE needs the '94 rules, which are not played yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, c.bytes);
    const WarriorLoad load = loadWarrior(path, 8000);
    EXPECT_FALSE(load.warrior);
    ASSERT_EQ(load.errors.size(), 1u);
    // Just the start is compared, so the wording after the position and "error: " of bad.red is
    // left open.
    EXPECT_EQ(load.errors[0].rfind(path + c.message, 0), 0u) << load.errors[0];
  }
  const std::string missing = (dir_ / "missing.obj").string();
  EXPECT_EQ(loadWarrior(missing, 8000).errors, std::vector<std::string>{missing + ": error: cannot be opened"});
  std::filesystem::create_directory(dir_ / "dir.obj");
  const std::string directory = (dir_ / "dir.obj").string();
  EXPECT_EQ(loadWarrior(directory, 8000).errors, std::vector<std::string>{directory + ": error: is a directory"});
  EXPECT_FALSE(loadWarrior((dir_ / "missing.red").string(), 8000).warrior);
}

}  // namespace
