// Runs the built Zuntour by the '94 rules (--hill) on small warriors that
// the test writes, and compares its whole output and files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "support/files.h"
#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Standard output without the timing at the end of its last line.
std::string withoutTiming(const std::string& out) {
  // Takes in the final newline too, so a last line with other text after the rate does not match.
  static const std::regex timing(R"( in [0-9]+\.[0-9]{2} seconds, [0-9]+\.[0-9] million instructions per second\n$)");
  std::smatch match;
  // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function with a
  // result. Without a match the whole output comes back, so the caller's comparison fails as well
  // and shows it.
  EXPECT_TRUE(std::regex_search(out, match, timing)) << out;
  // The match swallowed the newline, so it is put back: "100 rounds, 5 instructions in 0.01
  // seconds, ..." becomes "100 rounds, 5 instructions\n", which the expected texts end with.
  return match.empty() ? out : out.substr(0, static_cast<std::size_t>(match.position(0))) + "\n";
}

// Googletest builds a new fixture object for each test, so each one starts with its own directory
// holding just the warriors of SetUp. Tests add further warriors themselves and read the result
// files back from the same place.
class ZuntourHillTest : public ::testing::Test {
 protected:
  // The learner's memory is its P-space. Cell 0 gives the last result: 7999 before the first
  // round, 0 after a loss. Cell 1 keeps its plan, 0 for the imp and 1 for sitting. Only a 0 in
  // cell 0 sets the plan to 1, and STP stores the plan again before it is acted on, so once it has
  // lost it sits in every later round of the match.
  void SetUp() override {
    // Each needs the '94 rules (a '94 opcode, mode or PIN), so none of them
    // plays without --hill.
    writeFile(dir_ / "imp.red", ";name Imp\nNOP\nMOV.I 0, 1\nEND 1\n");
    // Only the { mode needs the '94 rules. Evaluating it lowers the A-field of the next cell at
    // every step, but the jump itself uses just its A operand, so the process stays where it is.
    writeFile(dir_ / "sitter.red", ";name Sitter\nJMP 0, {1\n");
    // The bombs fall 4, 8, 12, ... cells after the bomb. 8000 is a multiple of 4, so after 2000 of
    // them the pointer is back at 0 and the bomb is copied onto itself, never onto the three
    // instructions before it. The closing NOP is not reached.
    writeFile(dir_ / "dwarf.red",
              ";name Dwarf\n"
              "loop ADD.AB #4, bomb\n"
              "     MOV.I  bomb, @bomb\n"
              "     JMP    loop\n"
              "bomb DAT    #0, #0\n"
              "     NOP\n");
    writeFile(dir_ / "quitter.red", ";name Quitter\nSNE 0, 0\nDAT 0, 0\n");
    // Plays the imp in the first round; after a round it lost, it sits, and
    // after any other round it plays what it played before.
    writeFile(dir_ / "learner.red",
              ";name Learner\n"
              "        PIN    7\n"
              "start   LDP.AB #0, last\n"
              "        LDP.AB #1, plan\n"
              "        JMN.B  keep, last\n"
              "        MOV.AB #1, plan\n"
              "keep    STP.B  plan, #1\n"
              "        JMN.B  sit, plan\n"
              "        JMP    imp\n"
              "sit     JMP    sit\n"
              "imp     MOV.I  0, 1\n"
              "last    DAT    0, 0\n"
              "plan    DAT    0, 0\n"
              "        END    start\n");
  }

  // Runs in the test's directory, so warriors and result files can be named without a path. That
  // also keeps the temporary path out of the messages, which the tests compare in full.
  ProcessResult run(const std::vector<std::string>& arguments) { return runProcess(ZUNTOUR_PATH, arguments, dir_.path()); }

  TempDir dir_;
};

// The table can be checked by hand. Each warrior meets four others for 10 rounds, 40 in all, and a
// win scores 3 and a tie 1: Dwarf has 3 x 19 + 21 = 78, and 78 / 40 = 1.950. Wins and losses both
// add up to 49, and the ties to 102, two for each of the 51 tied rounds, which makes 100 rounds.
TEST_F(ZuntourHillTest, RoundRobinBy94nopRules) {
  // An '88 object file plays by the '94 rules too: a word that jumps to itself.
  writeFile(dir_ / "stone.obj", objectFileBytes({word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0)}, 8000));
  // The object file is written without a name, and the table shows it as stone, after its file.
  const ProcessResult result = run({"--hill", "94nop", "--seed", "7", "--rounds", "10", "--quiet", "--json",
                                    "r.json", "imp.red", "sitter.red", "dwarf.red", "quitter.red", "stone.obj"});
  // ASSERT, since the table and r.json mean nothing after a failed run; the message shows what the
  // program complained about.
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The quitter's SNE of two equal words does not skip, so it dies on its
  // DAT in every round. The sitter and the stone never die and never kill.
  EXPECT_EQ(withoutTiming(result.out),
            "Round robin of 5 warriors: 10 pairs of 10 rounds, core size 8000, '94 rules of 94nop, seed 7\n"
            "Rank  Name     Score  Per round  Wins  Losses  Ties\n"
            "   1  Dwarf       78      1.950    19       0    21\n"
            "   2  Imp         59      1.475    10       1    29\n"
            "   3  stone       57      1.425    10       3    27\n"
            "   4  Sitter      55      1.375    10       5    25\n"
            "   5  Quitter      0      0.000     0      40     0\n"
            "100 rounds, 8232259 instructions\n");
  const std::string json = readFile(dir_ / "r.json");
  // Compares only the settings, up to the key of the warriors. It pins the values that 94nop
  // stands for when no option changes them, here a P-space of 0 cells and no placement seed.
  EXPECT_EQ(json.substr(0, json.find("\"warriors\"")),
            "{\n"
            "  \"settings\": {\n"
            "    \"seed\": 7,\n"
            "    \"rounds\": 10,\n"
            "    \"core_size\": 8000,\n"
            "    \"rules\": \"94\",\n"
            "    \"hill\": \"94nop\",\n"
            "    \"max_processes\": 8000,\n"
            "    \"max_cycles\": 80000,\n"
            "    \"max_length\": 100,\n"
            "    \"min_distance\": 100,\n"
            "    \"pspace_size\": 0,\n"
            "    \"placement_seed\": null,\n"
            "    \"version\": \"" ZUN_VERSION "\",\n"
            "    \"against\": null\n"
            "  },\n"
            "  ");
}

// The 7801 is 8000 - 2 x 100 + 1, the number of places that keep 100 cells free of warrior 1 both
// ways round, from 100 to 7900. Each random value is 16807 times the one before, modulo
// 2147483647. So 16807 mod 7801 = 1205 gives place 1305, and 282475249 mod 7801 = 1039 gives 1139.
TEST_F(ZuntourHillTest, SingleValuesAndThePlacementSeedPlaceTheRoundsAsStated) {
  // With the first random value 1 in a core of 8000 with distance 100,
  // warrior 2 goes to 100 + r mod 7801 with r = 1, 16807, 282475249, the
  // first move alternating from warrior 1 on.
  const ProcessResult result = run({"--hill", "94", "--core-size", "8000", "--max-cycles", "50", "--placement-seed",
                                    "1", "--seed", "5", "--rounds", "3", "--quiet", "--rounds-log", "log.jsonl", "sitter.red",
                                    "learner.red"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Every round is a tie of 2 x 50 steps. The learner spends six steps reaching its imp, which
  // leaves at most 44 copies, too few to get from any of the three places to the sitter at 0. As
  // it never loses, it plays the imp each time. Equal scores share rank 1.
  EXPECT_EQ(withoutTiming(result.out),
            "Round robin of 2 warriors: 1 pair of 3 rounds, core size 8000, '94 rules of 94 (max cycles 50), "
            "placement seed 1, seed 5\n"
            "Rank  Name     Score  Per round  Wins  Losses  Ties\n"
                "   1  Sitter       3      1.000     0       0     3\n"
                "   1  Learner      3      1.000     0       0     3\n"
                "3 rounds, 300 instructions\n");
  EXPECT_EQ(readFile(dir_ / "log.jsonl"),
            "{\"pair\":0,\"a\":0,\"b\":1,\"round\":0,\"load_a\":0,\"load_b\":101,\"first\":\"a\",\"outcome\":\"tie\",\"instructions\":100}\n"
            "{\"pair\":0,\"a\":0,\"b\":1,\"round\":1,\"load_a\":0,\"load_b\":1305,\"first\":\"b\",\"outcome\":\"tie\",\"instructions\":100}\n"
            "{\"pair\":0,\"a\":0,\"b\":1,\"round\":2,\"load_a\":0,\"load_b\":1139,\"first\":\"a\",\"outcome\":\"tie\",\"instructions\":100}\n");
}

// The learner makes a round depend on the rounds before it in the same match, so results would
// change if threads or shards split a match or played its rounds out of order. The files are
// compared byte for byte, so nothing about the threads may show in them either.
TEST_F(ZuntourHillTest, ResultsWithPSpaceAreTheSameWhateverTheThreadsAndShards) {
  const std::vector<std::string> warriors{"imp.red", "sitter.red", "dwarf.red", "learner.red", "quitter.red"};
  // The options go before the warriors, whose order stays the same because it fixes their numbers
  // and the pairs. The status is checked with EXPECT, as a lambda that returns a string cannot use
  // ASSERT.
  const auto play = [&](std::vector<std::string> options) {
    std::vector<std::string> arguments{"--hill", "94", "--seed", "11", "--rounds", "12", "--quiet"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), warriors.begin(), warriors.end());
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return withoutTiming(result.out);
  };
  // One thread gives the reference that the other runs are held against.
  const std::string table = play({"--threads", "1", "--json", "one.json", "--rounds-log", "one.log"});
  EXPECT_EQ(play({"--threads", "3", "--json", "three.json", "--rounds-log", "three.log"}), table);
  EXPECT_EQ(readFile(dir_ / "three.json"), readFile(dir_ / "one.json"));
  EXPECT_EQ(readFile(dir_ / "three.log"), readFile(dir_ / "one.log"));

  // The shards' tables are ignored, since each covers only a part of the pairs; what counts is the
  // merged file. The thread counts differ to show that they do not matter to a merge.
  play({"--threads", "2", "--shard", "1/3", "--json", "s1.json"});
  play({"--threads", "1", "--shard", "2/3", "--json", "s2.json"});
  play({"--threads", "3", "--shard", "3/3", "--json", "s3.json"});
  // The shards are named out of order on purpose. No rules or warriors are given: the merge takes
  // them from the files.
  const ProcessResult merged = run({"--merge", "s3.json", "s1.json", "s2.json", "--json", "merged.json"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(readFile(dir_ / "merged.json"), readFile(dir_ / "one.json"));

  // Shards of other settings do not merge.
  play({"--shard", "1/2", "--json", "a.json"});
  // Differs from the run of a.json only in its shard and in the P-space size. Two cells are still
  // enough for the learner, which uses cells 0 and 1, so the refusal has to come from the settings
  // and not from different play.
  const ProcessResult other = run({"--hill", "94", "--pspace-size", "2", "--seed", "11", "--rounds", "12", "--quiet",
                                   "--shard", "2/2", "--json", "b.json", "imp.red", "sitter.red", "dwarf.red",
                                   "learner.red", "quitter.red"});
  ASSERT_EQ(other.status, 0) << other.err;
  const ProcessResult refused = run({"--merge", "a.json", "b.json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "b.json: error: does not belong to the tournament of a.json: it was played by other rules (--hill, its "
            "values or --placement-seed)\n");
}

// A public hill's row reads sums as the hills did unless --c-arithmetic asks
// for C's reading; Zunak's row reads them as C does unless asked otherwise.
TEST_F(ZuntourHillTest, EachRowReadsSumsItsOwnWayUnlessAsked) {
  // 10-2*3-4 is 0 in C's reading, a loop; 8 in the hills', a jump to its death.
  writeFile(dir_ / "jumper.red", ";name Jumper\nJMP 10-2*3-4\n");
  const auto arguments = [](const std::string& hill, const std::string& reading) {
    std::vector<std::string> list{"--hill", hill, "--seed", "1", "--rounds", "4", "--quiet", "jumper.red", "sitter.red"};
    if (!reading.empty()) list.push_back(reading);
    return list;
  };
  const auto head = [](const std::string& hill) {
    return "Round robin of 2 warriors: 1 pair of 4 rounds, core size 8000, '94 rules of " + hill +
           ", seed 1\nRank  Name    Score  Per round  Wins  Losses  Ties\n";
  };
  const std::string warning =
      "jumper.red:2:7: warning: the hills' reading gives 8, not 0 (their assembler subtracts the whole rest of "
      "a sum after a '-' before a product; ";
  // The advice names what reads the hills' way: the hill's own default
  // where --c-arithmetic turned it off, --hill-arithmetic elsewhere.
  const std::string turnedOff =
      warning + "so does this hill's own reading, the default that --c-arithmetic turns off)\n";
  const std::string asked = warning + "--hill-arithmetic reads as it does)\n";
  const std::string loops = "   1  Jumper      4      1.000     0       0     4\n"
                            "   1  Sitter      4      1.000     0       0     4\n";
  const std::string dies = "   1  Sitter     12      3.000     4       0     0\n"
                           "   2  Jumper      0      0.000     0       4     0\n";
  struct Case {
    std::string hill, reading, err, table, instructions;
  };
  // The warning comes only where C's reading is in force. For zunak that is the default, so
  // --c-arithmetic turns nothing off there and the advice stays the same. A loop ties at the cycle
  // limit: 4 rounds of 2 x 80000 steps make 640000, and zunak's 2 x 40000 make 320000. A jump to 8
  // dies at Jumper's second step, after 3 steps in all when it moves first and 4 when Sitter does:
  // 3 + 4 + 3 + 4 = 14.
  const Case cases[] = {
      {"94nop", "", "", dies, "14"},
      {"94nop", "--hill-arithmetic", "", dies, "14"},
      {"94nop", "--c-arithmetic", turnedOff, loops, "640000"},
      {"zunak", "", asked, loops, "320000"},
      {"zunak", "--c-arithmetic", asked, loops, "320000"},
      {"zunak", "--hill-arithmetic", "", dies, "14"},
  };
  for (const Case& c : cases) {
    // Names the hill and the option in any failure below, as all rows share the same checks.
    SCOPED_TRACE(c.hill + " " + c.reading);
    const ProcessResult result = run(arguments(c.hill, c.reading));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(withoutTiming(result.out), head(c.hill) + c.table + "4 rounds, " + c.instructions + " instructions\n");
  }
  // The two options contradict each other, so neither wins by coming last.
  std::vector<std::string> both = arguments("94", "--c-arithmetic");
  both.push_back("--hill-arithmetic");
  const ProcessResult refused = run(both);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "Zuntour: error: --c-arithmetic: --hill-arithmetic asks for the other reading of sums; give one of them\n");
}

// The instruction count tells the two readings apart: 640000 is 4 rounds of 2 x 80000 steps, so no
// process died. Had the DJN read its operand from the core, Looper would lose each round within a
// few steps.
TEST_F(ZuntourHillTest, AnImmediateBOperandIsTheInstructionAsFetched) {
  // The A operand raises the A-field of the DJN to 1, but the # B operand
  // is the instruction as fetched: DJN.A tests its A-field 0, lowered to
  // -1, and jumps to itself (leaving the A-field 0 again) every time. Read
  // from the core, the 1 would be lowered to 0 and the process would fall
  // onto the DAT.
  writeFile(dir_ / "looper.red", ";name Looper\nDJN.A }0, #1\nDAT 0, 0\n");
  writeFile(dir_ / "still.red", ";name Still\nJMP 0\n");
  const ProcessResult result = run({"--hill", "94nop", "--seed", "3", "--rounds", "4", "looper.red", "still.red"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(withoutTiming(result.out),
            "Round robin of 2 warriors: 1 pair of 4 rounds, core size 8000, '94 rules of 94nop, seed 3\n"
            "Rank  Name    Score  Per round  Wins  Losses  Ties\n"
            "   1  Looper      4      1.000     0       0     4\n"
            "   1  Still       4      1.000     0       0     4\n"
            "4 rounds, 640000 instructions\n");
}

TEST_F(ZuntourHillTest, BadSettingsAndWarriorsAreRefused) {
  // RET passes the assembler and is refused only when the '94 rules are to play it. Instructions
  // are counted from 0, so the one on the second line is instruction 1.
  writeFile(dir_ / "ret.red", "MOV 0, 1\nRET 0\n");
  // Six instructions, one more than the nano settings allow.
  writeFile(dir_ / "long.red", "MOV 0, 1\nMOV 0, 1\nMOV 0, 1\nMOV 0, 1\nMOV 0, 1\nMOV 0, 1\n");
  // An object file is tied to the core size it was compiled for, here 8000. The cases below play
  // it in a core of 800, set once by the hill and once by --core-size, and the message names
  // whichever it was.
  writeFile(dir_ / "big.obj", objectFileBytes({word(Opcode::JMP, AddressMode::Direct, 0, AddressMode::Direct, 0)}, 8000));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // Many values lie just past a limit, so a limit that moves by one is noticed: 501 for a length
  // up to 500, 8001 P-space cells in a core of 8000, and a distance of 401 in a core of 800, where
  // two warriors need 2 x 401 = 802 cells. The name list comes from hillNames(), so a new hill
  // does not break the first case.
  const std::vector<Case> cases{
      {{"--hill", "95", "sitter.red", "dwarf.red"}, "Zuntour: error: --hill: '95' is not one of " + hillNames() + "\n"},
      // The '88 hills take the '88 language only.
      {{"--hill", "88", "imp.red", "sitter.red"},
       "imp.red:2:1: error: the opcode NOP is not in the '88 language, the only one that the 88 settings take\n"
       "imp.red:3:4: error: the modifier .I is not in the '88 language, the only one that the 88 settings take\n"
       "sitter.red:2:8: error: the mode '{' is not in the '88 language, the only one that the 88 settings take\n"},
      {{"--hill", "94xm", "sitter.red", "dwarf.red"},
       "Zuntour: error: --hill: the 94xm hill sets many warriors against each other in one battle, which only "
       "Zuntour --melee plays (--hill 94x plays duels with the same settings)\n"},
      {{"--max-cycles", "10", "long.red", "long.red"}, "Zuntour: error: --max-cycles: needs --hill NAME: Zunak's rules have fixed values\n"},
      {{"--hill-arithmetic", "long.red", "long.red"},
       "Zuntour: error: --hill-arithmetic: needs --hill NAME: Zunak's rules read sums as C does\n"},
      {{"--placement-seed", "5", "long.red", "long.red"},
       "Zuntour: error: --placement-seed: needs --hill NAME: Zunak's rules have fixed values\n"},
      {{"--hill", "94", "--max-cycles", "0", "sitter.red", "dwarf.red"},
       "Zuntour: error: the settings make no match: cycles 0 are outside 1 to 1073741824\n"},
      {{"--hill", "94", "--max-processes", "0", "sitter.red", "dwarf.red"},
       "Zuntour: error: the settings make no match: a warrior needs room for at least one process\n"},
      {{"--hill", "tiny", "--min-distance", "401", "sitter.red", "dwarf.red"},
       "Zuntour: error: the settings make no match: a minimum distance of 401 leaves no room for two warriors in "
       "a core of 800\n"},
      {{"--hill", "94", "--pspace-size", "8001", "sitter.red", "dwarf.red"},
       "Zuntour: error: the settings make no match: a P-space of 8001 cells is larger than the core\n"},
      {{"--hill", "94", "--max-cycles", "-1", "sitter.red", "dwarf.red"}, "Zuntour: error: --max-cycles: -1 is not a number from 0 to 4294967295\n"},
      {{"--hill", "94", "--max-length", "501", "sitter.red", "dwarf.red"}, "Zuntour: error: --max-length: 501 is not a length from 1 to 500\n"},
      {{"--hill", "94", "--core-size", "0", "sitter.red", "dwarf.red"}, "Zuntour: error: --core-size: 0 is not a core size from 1 to 33554432\n"},
      {{"--hill", "94", "--placement-seed", "2147483647", "sitter.red", "dwarf.red"},
       "Zuntour: error: --placement-seed: 2147483647 is not a random value from 1 to 2147483646\n"},
      {{"--hill", "94", "--rounds", "1000001", "sitter.red", "dwarf.red"},
       "Zuntour: error: --rounds: 1000001 is not a number of rounds from 1 to 1000000 (with --hill, whose matches "
       "are kept whole)\n"},
      {{"--hill", "94", "ret.red", "sitter.red"}, "ret.red: error: instruction 1 is a RET, which the '94 rules do not have\n"},
      {{"--hill", "nano", "sitter.red", "long.red"},
       "long.red:6:1: warning: the program has 6 instructions; MAXLENGTH of the nano settings is 5\n"
       "long.red: error: 6 instructions, more than the 5 of MAXLENGTH\n"},
      {{"--hill", "tiny", "sitter.red", "big.obj"}, "big.obj: error: compiled for core size 8000, not the 800 of --hill tiny\n"},
      {{"--hill", "94", "--core-size", "800", "sitter.red", "big.obj"},
       "big.obj: error: compiled for core size 8000, not the 800 of --core-size\n"},
      {{"imp.red", "long.red"}, "imp.red:2:1: error: the opcode NOP needs the '94 rules: play it with --hill NAME\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // Every case asks for a result file, so that the check below can show that a refused run
    // leaves none behind.
    arguments.insert(arguments.end(), {"--quiet", "--json", "r.json"});
    const ProcessResult result = run(arguments);
    // EXPECT lets the remaining cases run after a failure, and the expected message tells which
    // case it was.
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "r.json")) << c.err;
  }
}

}  // namespace
