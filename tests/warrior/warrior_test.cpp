/*
 * Checks how warrior files become loaded programs: source is assembled for a core size, object
 * files are decoded, and each bad file yields an error that starts with its path. The fixture
 * tests write small files into a temporary directory, load them singly or as a list, and compare
 * names, words, hashes and messages. In a list loaded without a given size, an object file can
 * decide the size for the sources too. The last two tests need no files: they cover the core
 * size's room for two programs and the setup of a fixed round.
 */
#include "warrior.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pair_seed.h"
#include "support/object_file_writer.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// Has to equal the word that the source line JMP 0 assembles to, modifier included, because one
// test compares the hash of an object file holding it with the hash of that source.
const Instruction kLoops = word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0, Modifier::B);

class WarriorTest : public ::testing::Test {
 protected:
  // Returns the full path, since loaded warriors and error messages carry the path as it was
  // passed in and the tests compare against it.
  std::string file(const std::string& name, std::string_view bytes) {
    writeFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  TempDir dir_;
};

TEST_F(WarriorTest, SourceTakesItsNameFromTheNameLine) {
  // The two spaces before the name and the two after it must be trimmed, while the one inside it
  // stays.
  const std::string path = file("imp.red", ";redcode\n;name  Tiny Imp  \n  MOV 0, 1\n");
  const SingleWarriorLoad load = loadWarrior(path, 8000);
  ASSERT_TRUE(load.warrior);
  EXPECT_TRUE(load.errors.empty());
  EXPECT_EQ(load.warrior->name, "Tiny Imp");
  EXPECT_EQ(load.warrior->file, path);
  EXPECT_EQ(load.warrior->words.size(), 1u);
  EXPECT_EQ(load.warrior->hash, contentHash(load.warrior->words, 0));

  // This comment begins with the letters of a name line but runs on into a longer word, so it must
  // not count as one; the name then falls back to the file's, without its extension.
  const SingleWarriorLoad unnamed = loadWarrior(file("plain.red", ";named after its file\nMOV 0, 1\n"), 8000);
  EXPECT_EQ(unnamed.warrior.value().name, "plain");
}

TEST_F(WarriorTest, ObjectFileIsNamedAfterItsFileAndHashedLikeItsSource) {
  const std::string source = file("loop.red", "JMP 0\n");
  const std::string object = file("loop.obj", objectFileBytes({kLoops}, 8000));
  const SingleWarriorLoad fromObject = loadWarrior(object, 8000);
  ASSERT_TRUE(fromObject.warrior);
  EXPECT_EQ(fromObject.warrior->name, "loop");
  EXPECT_EQ(fromObject.warrior->hash, loadWarrior(source, 8000).warrior.value().hash);
}

TEST_F(WarriorTest, TheFirstReadableObjectFileSetsTheCoreSizeUnlessItIsGiven) {
  const std::string bad = file("bad.obj", "not an object file");
  const std::string small = file("small.obj", objectFileBytes({kLoops}, 800));
  const std::string source = file("back.red", "JMP -1\n");
  // The source comes first in the list, yet it gets its size from the object file after it, so the
  // size must be settled before anything is assembled. Its operand depends on that size: -1 wraps
  // to 799 in 800 words but to 7999 in 8000.
  const WarriorLoad fromFile = loadWarriors({source, small}, std::nullopt);
  ASSERT_TRUE(fromFile.errors.empty());
  EXPECT_EQ(fromFile.coreSize.size, 800u);
  EXPECT_EQ(fromFile.coreSize.origin, small);
  // The source is assembled for the object file's core size.
  EXPECT_EQ(fromFile.warriors[0].words[0], loadWarrior(source, 800).warrior.value().words[0]);

  // The unreadable file is passed over when the size is chosen, but its error still empties the
  // whole warrior list, although small.obj sets the size.
  const WarriorLoad withBad = loadWarriors({bad, small}, std::nullopt);
  EXPECT_EQ(withBad.coreSize.size, 800u);
  EXPECT_TRUE(withBad.warriors.empty());
  EXPECT_EQ(withBad.errors.size(), 1u);

  const WarriorLoad byDefault = loadWarriors({source}, std::nullopt);
  EXPECT_EQ(byDefault.coreSize.size, 8000u);
  EXPECT_EQ(byDefault.coreSize.origin, "");
}

// The limit is 100 words: 101 give a warning and 100 give none. A warning does not stop the load,
// so even the empty program comes back as a warrior.
TEST_F(WarriorTest, LongAndEmptyProgramsAreWarnedAbout) {
  const SingleWarriorLoad load =
      loadWarrior(file("long.obj", objectFileBytes(std::vector<Instruction>(101, kLoops), 8000)), 8000);
  ASSERT_TRUE(load.warrior);
  ASSERT_EQ(load.warnings.size(), 1u);
  EXPECT_NE(load.warnings[0].find("long.obj: warning: 101 words"), std::string::npos);
  EXPECT_TRUE(loadWarrior(file("full.obj", objectFileBytes(std::vector<Instruction>(100, kLoops), 8000)), 8000)
                  .warnings.empty());
  const SingleWarriorLoad empty = loadWarrior(file("none.obj", objectFileBytes({}, 8000)), 8000);
  ASSERT_TRUE(empty.warrior);
  EXPECT_NE(empty.warnings.at(0).find("none.obj: warning: holds no instruction"), std::string::npos);
}

TEST_F(WarriorTest, BadFilesAreRefusedWithTheirName) {
  std::filesystem::create_directory(dir_ / "dir.obj");
  struct Case {
    const char* name;
    std::string bytes;  // nothing written for the missing file and the directory
    std::string message;  // what follows the path
  };
  // The header takes 35 bytes and each record 8. A cut at 33 therefore loses part of the core
  // size, and a cut at 35 + 13 leaves one whole record and 5 bytes over.
  const std::vector<Case> cases{
      {"empty.obj", "", ": error: is empty, not an object file"},
      {"short.obj", ";RedCode", ": error: not an object file of this version"},
      {"nosize.obj", fileStart(8000).substr(0, 33), ": error: ends before its core size"},
      {"cut.obj", objectFileBytes({kLoops, kLoops}, 8000).substr(0, 35 + 13),
       ": error: ends inside a record: its last 5 bytes are not a whole record of 8"},
      {"zero.obj", objectFileBytes({kLoops}, 0), ": error: compiled for core size 0, outside 1 to 33554432"},
      {"huge.obj", objectFileBytes({kLoops}, 33554433),
       ": error: compiled for core size 33554433, outside 1 to 33554432"},
      {"small.obj", objectFileBytes({kLoops}, 800), ": error: compiled for core size 800, not the 8000 of --core-size"},
      {"bad.red", "MOV 0, 1\nFOO 1\n", ":2:1: error: "},
      {"new.red", "MOV 0, 1\n  SNE 0, 1\n", ":2:3: error: the opcode SNE needs the '94 rules: play it with --hill NAME"},
      {"missing.obj", {}, ": error: cannot open: No such file or directory"},
      {"dir.obj", {}, ": error: is a directory, not an object file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes mean that no file is written, except for empty.obj, which has to exist with
    // nothing in it.
    const std::string path = c.bytes.empty() && std::string(c.name) != "empty.obj" ? (dir_ / c.name).string()
                                                                                 : file(c.name, c.bytes);
    const SingleWarriorLoad load = loadWarrior(path, 8000);
    EXPECT_FALSE(load.warrior);
    ASSERT_EQ(load.errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the bad.red case can thus fix the position and leave the wording open.
    EXPECT_EQ(load.errors[0].rfind(path + c.message, 0), 0u) << load.errors[0];
  }
}

TEST_F(WarriorTest, ErrorsComeInTheOrderOfThePathsAndAnUnusableCoreSizeAssemblesNothing) {
  const std::string zero = file("zero.obj", objectFileBytes({kLoops}, 0));
  const std::string other = file("other.obj", objectFileBytes({kLoops}, 8000));
  const std::string bad = file("bad.red", "FOO\n");
  const WarriorLoad load = loadWarriors({bad, zero, other}, std::nullopt);
  EXPECT_TRUE(load.warriors.empty());
  // The source is not assembled for core size 0, and other.obj is not
  // compared with it.
  EXPECT_EQ(load.errors, std::vector<std::string>{zero + ": error: compiled for core size 0, outside 1 to 33554432"});

  // With other.obj ahead of zero.obj the size is 8000, so the source is assembled and reports its
  // own error, before that of zero.obj as in the list.
  const WarriorLoad mixed = loadWarriors({bad, other, zero}, std::nullopt);
  ASSERT_EQ(mixed.errors.size(), 2u);
  EXPECT_EQ(mixed.errors[0].rfind(bad + ":1:1: error:", 0), 0u) << mixed.errors[0];
  EXPECT_EQ(mixed.errors[1], zero + ": error: compiled for core size 0, outside 1 to 33554432");
}

TEST(CoreSizeTest, PlacementFaultBlamesWhereTheSizeCameFrom) {
  EXPECT_FALSE(placementFault({200, "--core-size"}, "Zuntour"));
  // The check is no plain minimum: 198 passes although the larger 199 fails. In 199 words, two
  // programs 100 apart one way are only 99 apart the other way round.
  EXPECT_FALSE(placementFault({198, "--core-size"}, "Zuntour"));
  EXPECT_EQ(placementFault({199, "--core-size"}, "Zuntour"),
            "Zuntour: error: --core-size: core size 199 leaves no room to place two programs 100 words apart");
  // When the size came from a file, the message opens with that file and the tool's name is left
  // out.
  EXPECT_EQ(placementFault({199, "a.obj"}, "Zunwatch"),
            "a.obj: error: core size 199 leaves no room to place two programs 100 words apart");
}

TEST(PairSeedTest, AFixedRoundIsAnEvenRoundWithProgramOneAtTheAddress) {
  const RoundSetup setup = fixedRound(4000);
  EXPECT_EQ(setup.load[0], 4000u);
  EXPECT_EQ(setup.load[1], 0u);
  EXPECT_EQ(setup.first, 0);
  // A tournament's even rounds look the same: Program #1 at the drawn
  // address moves first, Program #2 sits at 0.
  const std::optional<RoundSetup> drawn = roundSetup(12345, 8000, 2);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->load[1], 0u);
  EXPECT_EQ(drawn->first, 0);
}

}  // namespace
