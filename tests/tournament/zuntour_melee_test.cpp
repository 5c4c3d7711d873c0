// Runs the built Zuntour's battles of many warriors (--melee, --melee-size)
// on small warriors whose every round is known, and compares its whole
// output and files.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/object_file_writer.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Standard output without the timing at the end of its last line.
std::string withoutTiming(const std::string& out) {
  static const std::regex timing(R"( in [0-9]+\.[0-9]{2} seconds, [0-9]+\.[0-9] million instructions per second\n$)");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(out, match, timing)) << out;
  return match.empty() ? out : out.substr(0, static_cast<std::size_t>(match.position(0))) + "\n";
}

class ZuntourMeleeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir_ / "sitter.red", ";name Sitter\nJMP 0\n");
    writeFile(dir_ / "sitter2.red", ";name Sitter 2\nNOP\nJMP 0\nEND 1\n");
    // Dies at its first step.
    writeFile(dir_ / "quitter.red", ";name Quitter\nDAT.F #0, #0\n");
    // Dies at its fourth step.
    writeFile(dir_ / "late.red", ";name Late\nNOP\nNOP\nNOP\nDAT #0, #0\n");
    // Sits in a battle of three, else dies at its second step.
    writeFile(dir_ / "three.red", ";name Three\nJMZ.B 0, #(WARRIORS != 3)\nDAT #0, #0\n");
    // Dies at its third step when cell 0 of its P-space reads 3 (it
    // survived the round before with two others), else sits.
    writeFile(dir_ / "reader.red",
              ";name Reader\n"
              "start  LDP.AB #0, val\n"
              "       SEQ.AB #3, val\n"
              "       JMP    sit\n"
              "       DAT    0, 0\n"
              "sit    JMP    sit\n"
              "val    DAT    0, 0\n"
              "       END    start\n");
    // Writes 7 to cell 1 at its first step, then sits.
    writeFile(dir_ / "writer.red", ";name Writer\nPIN 5\nSTP.AB #7, #1\nJMP 0\n");
    // Dies at its third step when cell 1 is not zero, else sits.
    const std::string cellReader =
        "start  LDP.AB #1, val\n"
        "       JMZ.B  sit, val\n"
        "       DAT    0, 0\n"
        "sit    JMP    sit\n"
        "val    DAT    0, 0\n"
        "       END    start\n";
    writeFile(dir_ / "sharer.red", ";name Sharer\nPIN 5\n" + cellReader);
    writeFile(dir_ / "stranger.red", ";name Stranger\nPIN 6\n" + cellReader);
  }

  ProcessResult run(const std::vector<std::string>& arguments) { return runProcess(ZUNTOUR_PATH, arguments, dir_.path()); }

  TempDir dir_;
};

TEST_F(ZuntourMeleeTest, ThreeWarriorsOneDyingAtItsFirstStepTwoTying) {
  const ProcessResult result =
      run({"--melee", "--hill", "94nop", "--max-cycles", "100", "--placement-seed", "1", "--seed", "3", "--rounds",
           "3", "--quiet", "--rounds-log", "log.jsonl", "--csv", "r.csv", "sitter.red", "quitter.red", "three.red"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // A budget of 300. Round 0: Sitter (300 left before), Quitter dies with
  // 299 left before it: 299 - 2 - 298 / 3 = 198 after, 200 steps in all.
  // Round 1, Quitter first: 300 - 2 - 299 / 3 = 199 after, 200 in all.
  // Round 2, Three first: Three, Sitter, then Quitter dies with 298 left:
  // 298 - 2 - 297 / 3 = 197 after, 200 in all. Two survivors score
  // (3 x 3 - 1) / 2 = 4 each.
  EXPECT_EQ(withoutTiming(result.out),
            "Melee of 3 warriors: 1 battle of 3 rounds, core size 8000, '94 rules of 94nop (max cycles 100), "
            "placement seed 1, points (W*W-1)/S, seed 3\n"
            "Rank  Name     Points  Per round  S=1  S=2  S=3  Losses\n"
            "   1  Sitter       12      4.000    0    3    0       0\n"
            "   1  Three        12      4.000    0    3    0       0\n"
            "   3  Quitter       0      0.000    0    0    0       3\n"
            "3 rounds, 600 instructions\n");
  // Places by the first method from r = 1: 16807 and 282475249 give
  // 100 + r mod 7801 = 1305 and 1139, 166 apart; each round goes on from
  // the value the one before it left.
  EXPECT_EQ(readFile(dir_ / "log.jsonl"),
            "{\"round\":0,\"places\":[0,1305,1139],\"first\":0,\"survivors\":[0,2],\"instructions\":200}\n"
            "{\"round\":1,\"places\":[0,3168,5100],\"first\":1,\"survivors\":[0,2],\"instructions\":200}\n"
            "{\"round\":2,\"places\":[0,6569,6097],\"first\":2,\"survivors\":[0,2],\"instructions\":200}\n");
  EXPECT_EQ(readFile(dir_ / "r.csv"),
            "battle,warrior,name,points,survived_with_1,survived_with_2,survived_with_3,losses\n"
            "0,0,Sitter,12,0,3,0,0\n"
            "0,1,Quitter,0,0,0,0,3\n"
            "0,2,Three,12,0,3,0,0\n");
}

TEST_F(ZuntourMeleeTest, FourWarriorsWithAScoreFormulaAndALoneWinner) {
  const ProcessResult result =
      run({"--melee", "--hill", "94nop", "--max-cycles", "100", "--seed", "3", "--rounds", "4", "--quiet",
           "--score-formula", "(S==1)*W + (S!=1)", "--json", "r.json", "late.red", "sitter.red", "quitter.red",
           "three.red"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Quitter and Three die at their first and second steps, Late at its
  // fourth: Sitter is left alone in every round and scores W = 4.
  EXPECT_EQ(withoutTiming(result.out),
            "Melee of 4 warriors: 1 battle of 4 rounds, core size 8000, '94 rules of 94nop (max cycles 100), "
            "points (S==1)*W + (S!=1), seed 3\n"
            "Rank  Name     Points  Per round  S=1  S=2  S=3  S=4  Losses\n"
            "   1  Sitter       16      4.000    4    0    0    0       0\n"
            "   2  Late          0      0.000    0    0    0    0       4\n"
            "   2  Quitter       0      0.000    0    0    0    0       4\n"
            "   2  Three         0      0.000    0    0    0    0       4\n"
            // 4 rounds of 0 L S Q T L S T L S L in order from each round's
            // first mover, which the deaths cut short: 11, 10, 9 and 11 steps.
            "4 rounds, 41 instructions\n");
  const nlohmann::json json = nlohmann::json::parse(readFile(dir_ / "r.json"));
  EXPECT_EQ(json["settings"]["score_formula"], "(S==1)*W + (S!=1)");
  EXPECT_EQ(json["standings"][0], nlohmann::json::parse(R"({"rank":1,"warrior":1,"points":16,"rounds":4,
                                                           "survived_with":[4,0,0,0],"losses":0})"));
  EXPECT_EQ(json["battles"][0]["warriors"], nlohmann::json::parse("[0,1,2,3]"));
}

TEST_F(ZuntourMeleeTest, ThirtySixWarriorsThirtyFiveOfWhichDie) {
  std::vector<std::string> arguments{"--melee", "--hill", "94nop", "--max-cycles", "50", "--seed", "9",
                                     "--rounds", "3", "--quiet", "--json", "r.json"};
  for (int i = 0; i < 35; ++i) {
    const std::string number = std::to_string(i);
    std::string name = "q";
    name += number;
    name += ".red";
    std::string source = ";name Q";
    source += number;
    source += "\nDAT #0, #";
    source += number;
    source += "\n";
    writeFile(dir_ / name, source);
    arguments.push_back(name);
  }
  arguments.push_back("sitter.red");
  const ProcessResult result = run(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json json = nlohmann::json::parse(readFile(dir_ / "r.json"));
  // The lone survivor scores 36 x 36 - 1 in every round.
  nlohmann::json survived = nlohmann::json::array({3});
  for (int s = 2; s <= 36; ++s) {
    survived.push_back(0);
  }
  EXPECT_EQ(json["standings"][0], (nlohmann::json{{"rank", 1},
                                                  {"warrior", 35},
                                                  {"points", 3 * 1295},
                                                  {"rounds", 3},
                                                  {"survived_with", survived},
                                                  {"losses", 0}}));
  EXPECT_EQ(json["standings"][35]["losses"], 3);
  EXPECT_EQ(json["standings"][35]["rank"], 2);
  // Each quitter dies at its first turn; the round ends when the sitter is
  // alone, whichever moves first, after 36 steps at most.
  const std::int64_t instructions = json["battles"][0]["instructions"];
  EXPECT_LE(instructions, 3 * 36);
  EXPECT_GE(instructions, 3 * 35);
}

TEST_F(ZuntourMeleeTest, CellZeroHoldsTheSurvivorsAndSharedPinsShareTheOtherCells) {
  const ProcessResult result = run({"--melee", "--hill", "94", "--max-cycles", "100", "--seed", "1", "--rounds",
                                    "4", "--quiet", "--json", "r.json", "reader.red", "sitter.red", "sitter2.red",
                                    "quitter.red"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Round 0: cell 0 reads 7999, Reader sits, Quitter dies: three are left.
  // Round 1: it reads 3 and dies. Round 2: it reads 0 (a loss) and sits.
  const nlohmann::json json = nlohmann::json::parse(readFile(dir_ / "r.json"));
  EXPECT_EQ(json["battles"][0]["results"][0]["survived_with"], nlohmann::json::parse("[0,0,2,0]"));
  EXPECT_EQ(json["battles"][0]["results"][0]["losses"], 2);
  EXPECT_EQ(json["battles"][0]["results"][1]["survived_with"], nlohmann::json::parse("[0,2,2,0]"));

  const ProcessResult pins = run({"--melee", "--hill", "94", "--max-cycles", "100", "--seed", "1", "--rounds", "3",
                                  "--quiet", "--csv", "pins.csv", "writer.red", "sharer.red", "stranger.red"});
  ASSERT_EQ(pins.status, 0) << pins.err;
  // The writer's 7 reaches the sharer (PIN 5) in its first round and every
  // round after; the stranger (PIN 6) reads its own cell 1, always 0.
  EXPECT_EQ(readFile(dir_ / "pins.csv"),
            "battle,warrior,name,points,survived_with_1,survived_with_2,survived_with_3,losses\n"
            "0,0,Writer,12,0,3,0,0\n"
            "0,1,Sharer,0,0,0,0,3\n"
            "0,2,Stranger,12,0,3,0,0\n");
}

// Every place of a logged round at least `distance` from every other, both
// ways around the core.
void expectApart(const std::string& log, std::uint32_t coreSize, std::uint32_t distance) {
  std::istringstream lines(log);
  std::string line;
  int rounds = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json round = nlohmann::json::parse(line);
    const std::vector<std::uint32_t> places = round["places"];
    for (std::size_t i = 0; i < places.size(); ++i) {
      for (std::size_t j = i + 1; j < places.size(); ++j) {
        const std::uint32_t gap = (places[i] + coreSize - places[j]) % coreSize;
        EXPECT_GE(std::min(gap, coreSize - gap), distance) << line;
      }
    }
    ++rounds;
  }
  EXPECT_GT(rounds, 0);
}

TEST_F(ZuntourMeleeTest, ACrowdedCoreIsPlacedByTheSecondMethod) {
  // Ten warriors 100 apart in 1050 words: the first method almost never
  // finds room, the second always does.
  std::vector<std::string> arguments{"--melee", "--hill", "94nop", "--core-size", "1050", "--max-cycles", "10",
                                     "--seed", "4", "--rounds", "20", "--quiet", "--rounds-log", "log.jsonl"};
  for (int i = 0; i < 10; ++i) {
    arguments.push_back("sitter.red");
  }
  const ProcessResult result = run(arguments);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string log = readFile(dir_ / "log.jsonl");
  expectApart(log, 1050, 100);
  EXPECT_EQ(log.substr(0, log.find('\n')),
            "{\"round\":0,\"places\":[0,736,841,100,406,944,205,305,525,635],\"first\":0,"
            "\"survivors\":[0,1,2,3,4,5,6,7,8,9],\"instructions\":100}");
}

TEST_F(ZuntourMeleeTest, ThreadsAndTournamentsOfMeleesGiveTheSameResults) {
  const std::vector<std::string> warriors{"sitter.red", "sitter2.red", "quitter.red", "late.red", "three.red"};
  const auto play = [&](const std::vector<std::string>& options, const std::string& threads) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {"--hill", "94nop", "--max-cycles", "200", "--seed", "11", "--rounds", "150",
                                       "--quiet", "--threads", threads, "--json", "r.json", "--rounds-log", "log"});
    arguments.insert(arguments.end(), warriors.begin(), warriors.end());
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return withoutTiming(result.out) + readFile(dir_ / "r.json") + readFile(dir_ / "log");
  };
  EXPECT_EQ(play({"--melee"}, "1"), play({"--melee"}, "4"));
  const std::string tournament = play({"--melee-size", "3"}, "1");
  EXPECT_EQ(tournament, play({"--melee-size", "3"}, "3"));
  // Ten subsets of three of five, each with Three in a battle of three.
  EXPECT_NE(tournament.find("Melees of 3 of 5 warriors: 10 battles of 150 rounds"), std::string::npos) << tournament;
  EXPECT_NE(tournament.find("\"battle\":9,\"warriors\":[2,3,4],\"round\":149,"), std::string::npos);
}

TEST_F(ZuntourMeleeTest, ShardsOfATournamentOfMeleesMergeIntoTheWholeRun) {
  const std::vector<std::string> common{"--melee-size", "2", "--hill", "94nop", "--max-cycles", "300", "--seed",
                                        "8", "--rounds", "30", "--quiet", "sitter.red", "quitter.red", "late.red",
                                        "three.red"};
  const auto play = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  };
  const ProcessResult whole = play({"--json", "whole.json", "--csv", "whole.csv"});
  EXPECT_NE(play({"--shard", "1/2", "--json", "s1.json"}).out.find("shard 1/2, 3 of 6 battles"), std::string::npos);
  play({"--shard", "2/2", "--json", "s2.json"});
  const ProcessResult merged = run({"--merge", "s2.json", "s1.json", "--json", "m.json", "--csv", "m.csv"});
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.out, withoutTiming(whole.out));
  EXPECT_EQ(readFile(dir_ / "m.json"), readFile(dir_ / "whole.json"));
  EXPECT_EQ(readFile(dir_ / "m.csv"), readFile(dir_ / "whole.csv"));
  // Each result file is read once: pipes merge too.
  const ProcessResult piped = runProcess(
      "/bin/bash", {"-c", std::string("exec '") + ZUNTOUR_PATH + "' --merge <(cat s2.json) <(cat s1.json)"}, dir_.path());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, merged.out);

  const ProcessResult missing = run({"--merge", "s1.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Zuntour: error: shard 2/2 is missing\n");
  const ProcessResult lone = run({"--melee", "--hill", "94nop", "--shard", "1/2", "--json", "x.json", "sitter.red"});
  EXPECT_EQ(lone.status, 1);
  EXPECT_EQ(lone.err,
            "Zuntour: error: --shard: one battle is played on one machine: shards split a tournament of melees\n");
}

TEST_F(ZuntourMeleeTest, ABattleOfTwoIsTheDuel) {
  // The same seed, placements and first movers: a survivor alone is a win,
  // two are a tie.
  writeFile(dir_ / "dwarf.red",
            ";name Dwarf\n"
            "loop ADD.AB #4, bomb\n"
            "     MOV.I  bomb, @bomb\n"
            "     JMP    loop\n"
            "bomb DAT    #0, #0\n");
  const std::vector<std::string> common{"--hill", "94", "--max-cycles", "2000", "--seed", "5", "--rounds", "40",
                                        "--quiet", "--json", "r.json", "dwarf.red", "sitter2.red"};
  std::vector<std::string> melee{"--melee"};
  melee.insert(melee.end(), common.begin(), common.end());
  ASSERT_EQ(run(melee).status, 0);
  const nlohmann::json battle = nlohmann::json::parse(readFile(dir_ / "r.json"));
  ASSERT_EQ(run(common).status, 0);
  const nlohmann::json duel = nlohmann::json::parse(readFile(dir_ / "r.json"));
  EXPECT_EQ(battle["battles"][0]["s"], duel["pairs"][0]["s"]);
  EXPECT_EQ(battle["battles"][0]["instructions"], duel["pairs"][0]["instructions"]);
  for (int w = 0; w < 2; ++w) {
    const nlohmann::json& result = battle["battles"][0]["results"][w];
    const nlohmann::json& standing =
        duel["standings"][0]["warrior"] == w ? duel["standings"][0] : duel["standings"][1];
    EXPECT_EQ(result["points"], standing["score"]);
    EXPECT_EQ(result["survived_with"], nlohmann::json({standing["wins"], standing["ties"]}));
    EXPECT_EQ(result["losses"], standing["losses"]);
  }
  EXPECT_GT(duel["standings"][0]["wins"].get<int>(), 0);
}

TEST_F(ZuntourMeleeTest, TheMultiWarriorHillsPlayAsTheirDuelRows) {
  // 94m has the values of 94: the same battle, but for the row's name.
  const auto play = [&](const std::string& hill) {
    const ProcessResult result = run({"--melee", "--hill", hill, "--max-cycles", "100", "--seed", "2", "--rounds",
                                      "5", "--quiet", "--csv", hill + ".csv", "sitter.red", "late.red", "three.red"});
    EXPECT_EQ(result.status, 0) << result.err;
    return withoutTiming(result.out);
  };
  const std::string multi = play("94m");
  EXPECT_NE(multi.find("'94 rules of 94m (max cycles 100)"), std::string::npos) << multi;
  EXPECT_EQ(std::regex_replace(multi, std::regex("94m"), "94"), play("94"));
  EXPECT_EQ(readFile(dir_ / "94m.csv"), readFile(dir_ / "94.csv"));
}

TEST_F(ZuntourMeleeTest, BadInputIsRefusedBeforeAnyRound) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  std::vector<std::string> many{"--melee", "--hill", "94nop"};
  for (int i = 0; i < 37; ++i) {
    many.push_back("sitter.red");
  }
  const std::vector<Case> cases{
      {many, "Zuntour: error: a battle takes at most 36 warriors, not 37\n"},
      {{"--melee", "--hill", "94nop", "--core-size", "399", "sitter.red", "sitter.red", "sitter.red", "sitter.red"},
       "Zuntour: error: 4 warriors kept 100 words apart do not fit a core of 399 words\n"},
      {{"--melee", "--hill", "94nop", "--score-formula", "W/(S-1)", "sitter.red", "sitter.red"},
       "Zuntour: error: --score-formula: "},
      {{"--melee", "--hill", "94nop", "--score-formula", "W+", "sitter.red", "sitter.red"},
       "Zuntour: error: --score-formula: "},
      {{"--melee", "--hill", "94nop", "--score-formula", "-W*600000", "sitter.red", "sitter.red"},
       "Zuntour: error: --score-formula: score formula '-W*600000' with W=2 and S=1: -1200000 points, outside "
       "-1000000 to 1000000\n"},
      {{"--melee", "sitter.red", "sitter.red"},
       "Zuntour: error: --melee: needs --hill NAME: battles of many warriors are played by the '94 rules\n"},
      {{"--melee-size", "3", "--hill", "94", "sitter.red", "sitter.red", "sitter.red"},
       "Zuntour: error: --melee-size: 3 is not a number of warriors from 1 to 2 (below the warriors named)\n"},
      {{"--score-formula", "S", "sitter.red", "sitter.red"},
       "Zuntour: error: --score-formula: needs --melee or --melee-size: duels score 3 a win and 1 a draw\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--json", "r.json"});
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err);
    EXPECT_FALSE(fs::exists(dir_ / "r.json"));
  }
}

}  // namespace
