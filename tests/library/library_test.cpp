/*
 * Plays Core War matches through the zun library and compares the results with the Zuntour
 * program's, with each other and with numbers worked out by hand. A test puts the rules in a
 * Settings and the match in a PlayOptions, makes warriors with load or assemble, and hands them to
 * play, roundRobin or against. The Results that come back are checked as JSON, as per-round
 * records or as totals. Both sides of a match have to be assembled for the same settings, or it is
 * refused. The refusal tests look for a fragment of the thrown error's message, so rewording a
 * message can break them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "zun/zun.h"

using testing_support::readFile;
using testing_support::runProcess;
using testing_support::TempDir;

namespace {

const std::string kSamples = SAMPLES_DIR;

// One settings object serves the whole list, and the caller passes the same one for the opponents,
// because warriors assembled for different settings cannot meet. The order of the paths is kept:
// the pair numbers in the log and the JSON depend on it.
std::vector<zun::Warrior> loadAll(const std::vector<std::string>& paths, const zun::Settings& settings) {
  std::vector<zun::Warrior> warriors;
  for (const std::string& path : paths) {
    warriors.push_back(zun::load(path, settings));
  }
  return warriors;
}

// "a" and "b" are the sides of the pair, not the order of moving: a round that b started and a won
// still gives "a".
std::string outcomeText(zun::Outcome outcome) {
  return outcome == zun::Outcome::FirstWins ? "a" : outcome == zun::Outcome::SecondWins ? "b" : "tie";
}

// The rounds as Zuntour's --rounds-log writes them.
std::string roundsLog(const zun::Results& results) {
  std::string text;
  for (const zun::RoundResult& round : results.rounds) {
    // A round holds only the index of its pair; the numbers of the two warriors come from that
    // entry of results.pairs.
    const zun::PairResult& pair = results.pairs[round.pair];
    text += "{\"pair\":" + std::to_string(round.pair) + ",\"a\":" + std::to_string(pair.a) +
            ",\"b\":" + std::to_string(pair.b) + ",\"round\":" + std::to_string(round.round) +
            ",\"load_a\":" + std::to_string(round.load[0]) + ",\"load_b\":" + std::to_string(round.load[1]) +
            ",\"first\":\"" + (round.first == 0 ? "a" : "b") + "\",\"outcome\":\"" + outcomeText(round.outcome) +
            "\",\"instructions\":" + std::to_string(round.instructions) + "}\n";
  }
  return text;
}

// One match described twice, for the library in settings and options and for the tool in
// zuntourOptions. The two must agree by hand, except for the seed and the rounds, which the loop
// copies from options. The thread count is not passed to the tool.
struct Case {
  std::string name;
  zun::Settings settings;
  std::vector<std::string> zuntourOptions;
  std::vector<std::string> warriors;
  // Left empty, this makes the match a round robin of the warriors; otherwise each side comes from
  // its own list.
  std::vector<std::string> opponents;  // after --against
  zun::PlayOptions options;
};

zun::Settings hill(const std::string& name) {
  zun::Settings settings;
  settings.hill = name;
  return settings;
}

// The seed is set for every case built here, which is what lets the comparison loop dereference
// options.seed without a check.
zun::PlayOptions rounds(std::int64_t count, std::uint64_t seed, unsigned threads) {
  zun::PlayOptions options;
  options.rounds = count;
  options.seed = seed;
  options.threads = threads;
  return options;
}

}  // namespace

// The same warriors, settings and seed give Zuntour's JSON document and
// rounds log, byte for byte, on any number of threads.
TEST(LibraryTest, ResultsAreZuntours) {
  zun::Settings stoneStep = hill("tiny");
  stoneStep.values = {{"STEP", 5}};
  zun::Settings small = hill("94");
  small.coreSize = 4000;
  small.maxCycles = 3000;
  zun::PlayOptions placed = rounds(30, 9, 2);
  // The placement seed is not copied into the tool's arguments by the loop, so the case below
  // repeats 12345 after --placement-seed.
  placed.placementSeed = 12345;
  // 10-2*3-4 is 8 in the hills' reading, a jump to its death, and 0 in C's,
  // a loop: the two readings give other results.
  TempDir fixtures;
  // The two values come from how the sum is grouped: 10-(2*3-4) = 8 from the right, (10-2*3)-4 = 0
  // from the left. The fixture directory is declared outside the loop because both the tool and
  // the library read the file from it.
  const std::string jumper = (fixtures / "jumper.red").string();
  testing_support::writeFile(jumper, ";name Jumper\nJMP 10-2*3-4\n");
  zun::Settings cReading = hill("94nop");
  cReading.cArithmetic = true;
  const std::string s = kSamples + "/";
  // Two cases share the classic warriors and the seed but differ in threads and rounds; others
  // change the core size, the hill, a value, the placement or the reading of sums. The last two
  // play the same files, so only the arithmetic option separates them.
  const std::vector<Case> cases = {
      {"classic round robin, 1 thread",
       {},
       {},
       {s + "bomber.red", s + "runner.red", s + "scanner.red", s + "sitter.red"},
       {},
       rounds(20, 42, 1)},
      {"classic round robin, 3 threads",
       {},
       {},
       {s + "bomber.red", s + "runner.red", s + "scanner.red", s + "sitter.red"},
       {},
       rounds(70, 42, 3)},
      {"classic, other core size",
       [] {
         zun::Settings c;
         c.coreSize = 800;
         return c;
       }(),
       {"--core-size", "800"},
       {s + "bomber.red", s + "scanner.red", s + "splitter.red"},
       {},
       rounds(40, 3, 2)},
      {"'94 hill, 2 threads",
       hill("94"),
       {"--hill", "94"},
       {s + "94/lantern.red", s + "94/paper.red", s + "94/switcher.red", s + "94/stone.red"},
       {},
       rounds(25, 2024, 2)},
      {"single values and a placement seed",
       small,
       {"--hill", "94", "--core-size", "4000", "--max-cycles", "3000", "--placement-seed", "12345"},
       {s + "94/paper.red", s + "94/stone.red"},
       {s + "bench/imp.red", s + "bench/clear.red"},
       placed},
      {"against, with a value set",
       stoneStep,
       {"--hill", "tiny", "-D", "STEP=5"},
       {s + "94/stone.red"},
       {s + "bench/imp.red", s + "bench/clear.red", s + "94/paper.red"},
       rounds(15, 77, 1)},
      {"the row's reading of sums", hill("94nop"), {"--hill", "94nop"}, {jumper, s + "sitter.red"}, {},
       rounds(4, 1, 1)},
      {"C's reading of sums", cReading, {"--hill", "94nop", "--c-arithmetic"}, {jumper, s + "sitter.red"}, {},
       rounds(4, 1, 1)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A new directory for each case keeps a file written by one run from being read as the result
    // of the next.
    TempDir dir;
    std::vector<std::string> arguments = test.zuntourOptions;
    arguments.insert(arguments.end(), {"--quiet", "--seed", std::to_string(*test.options.seed), "--rounds",
                                       std::to_string(test.options.rounds), "--json", (dir / "out.json").string(),
                                       "--rounds-log", (dir / "rounds.jsonl").string()});
    arguments.insert(arguments.end(), test.warriors.begin(), test.warriors.end());
    // The opponents go last, because --against makes what follows it the other side.
    if (!test.opponents.empty()) {
      arguments.push_back("--against");
      arguments.insert(arguments.end(), test.opponents.begin(), test.opponents.end());
    }
    const auto run = runProcess(ZUNTOUR_PATH, arguments, dir.path());
    // This is an assertion and not an expectation, because the files read below exist only if the
    // tool ran through.
    ASSERT_EQ(run.status, 0) << run.err;

    const std::vector<zun::Warrior> warriors = loadAll(test.warriors, test.settings);
    const zun::Results results = test.opponents.empty()
                                     ? zun::roundRobin(warriors, test.options)
                                     : zun::against(warriors, loadAll(test.opponents, test.settings), test.options);
    EXPECT_EQ(results.json(), readFile(dir / "out.json"));
    EXPECT_EQ(roundsLog(results), readFile(dir / "rounds.jsonl"));
    // Only the start of the tool's output is compared, so it may print more after the table.
    // Output shorter than the table still fails, since substr then returns less than the table.
    EXPECT_EQ(run.out.substr(0, results.table().size()), results.table());
  }
}

TEST(LibraryTest, PlayIsTheRoundRobinOfTwoWithPerRoundResults) {
  const zun::Settings settings = hill("94nop");
  const zun::Warrior paper = zun::load(kSamples + "/94/paper.red", settings);
  const zun::Warrior stone = zun::load(kSamples + "/94/stone.red", settings);
  const zun::Results duel = zun::play(paper, stone, rounds(40, 5, 1));
  // The same match on one thread and on four, through two entry points: equal JSON shows that
  // neither the way in nor the thread count shows up in the result.
  const zun::Results robin = zun::roundRobin({paper, stone}, rounds(40, 5, 4));
  EXPECT_EQ(duel.json(), robin.json());
  // A warrior made again from its bytes plays the same.
  const zun::Results restored =
      zun::play(zun::Warrior::fromBytes(paper.toBytes()), zun::Warrior::fromBytes(stone.toBytes()), rounds(40, 5, 1));
  EXPECT_EQ(restored.json(), duel.json());
  // Dropping the first byte has to be noticed as damage; a warrior that was quietly misread would
  // play some other match.
  EXPECT_THROW(zun::Warrior::fromBytes(paper.toBytes().substr(1)), zun::Error);
  ASSERT_EQ(duel.rounds.size(), 40u);
  const zun::PairResult& pair = duel.pairs.at(0);
  std::uint64_t winsA = 0;
  std::uint64_t winsB = 0;
  std::uint64_t ties = 0;
  for (const zun::RoundResult& round : duel.rounds) {
    // The first move alternates within the pair: rounds 0, 2, 4 start with warrior 0 and rounds 1,
    // 3, 5 with warrior 1.
    EXPECT_EQ(round.first, round.round % 2);
    switch (round.outcome) {
      case zun::Outcome::FirstWins:
        ++winsA;
        EXPECT_EQ(round.alive, (std::array<bool, 2>{true, false}));
        // Places count from 1 and follow the order of the pair, so {1, 2} means the first warrior
        // won. In a tie both hold place 1.
        EXPECT_EQ(round.place, (std::array<int, 2>{1, 2}));
        break;
      case zun::Outcome::SecondWins:
        ++winsB;
        EXPECT_EQ(round.place, (std::array<int, 2>{2, 1}));
        EXPECT_EQ(round.survivors(), 1);
        break;
      case zun::Outcome::Tie:
        ++ties;
        EXPECT_EQ(round.survivors(), 2);
        EXPECT_EQ(round.place, (std::array<int, 2>{1, 1}));
        break;
    }
  }
  // The totals are kept apart from the rounds, so they are recounted here from the 40 records. A
  // round missing from either side, or counted twice, makes the two differ.
  EXPECT_EQ(pair.winsA, winsA);
  EXPECT_EQ(pair.winsB, winsB);
  EXPECT_EQ(pair.ties, ties);
  // Three points for a win and one for a tie: 20 wins and 8 ties, for example, would be 68.
  EXPECT_EQ(pair.scoreA, 3 * winsA + ties);
  // Guards the test itself: with 40 ties the loop would pass without having checked either winning
  // branch.
  EXPECT_GT(winsA + winsB, 0u);
  // Without per-round results the totals stay.
  zun::PlayOptions totalsOnly = rounds(40, 5, 1);
  // Per-round results are on unless switched off, which is why the duel above had its 40 records
  // without asking for them.
  totalsOnly.perRound = false;
  const zun::Results totals = zun::play(paper, stone, totalsOnly);
  EXPECT_TRUE(totals.rounds.empty());
  EXPECT_EQ(totals.json(), duel.json());
}

TEST(LibraryTest, AssemblyGivesStructuredDiagnostics) {
  try {
    zun::assemble("        MOV 0, 1\n        FOO 3\n", {}, "bad.red");
    FAIL() << "assembled";
  } catch (const zun::AssemblyError& error) {
    ASSERT_FALSE(error.diagnostics().empty());
    const zun::Diagnostic& first = error.diagnostics().front();
    EXPECT_EQ(first.severity, zun::Diagnostic::Severity::Error);
    EXPECT_EQ(first.file, "bad.red");
    EXPECT_EQ(first.line, 2);
    EXPECT_EQ(first.column, 9);
    EXPECT_EQ(first.text(), "bad.red:2:9: error: " + first.message);
    // Only the beginning of what() is compared, so an error with several diagnostics may list the
    // others after the first.
    EXPECT_EQ(std::string(error.what()).substr(0, first.text().size()), first.text());
  }
  // What the '94 rules refuse is about the whole warrior; what only they
  // run has a place in the source.
  try {
    zun::assemble("ret     RET 0\n", hill("94"), "ret.red");
    FAIL() << "assembled";
  } catch (const zun::AssemblyError& error) {
    ASSERT_EQ(error.diagnostics().size(), 1u);
    EXPECT_EQ(error.diagnostics()[0].line, 0);
    EXPECT_EQ(error.diagnostics()[0].message, "instruction 0 is a RET, which the '94 rules do not have");
  }
  try {
    // SNE is refused here because the settings name no hill. The label and its blanks take eight
    // characters, so the opcode is at column 9.
    zun::assemble("start   SNE 0, 1\n", {}, "");
    FAIL() << "assembled";
  } catch (const zun::AssemblyError& error) {
    ASSERT_EQ(error.diagnostics().size(), 1u);
    EXPECT_EQ(error.diagnostics()[0].line, 1);
    EXPECT_EQ(error.diagnostics()[0].column, 9);
    EXPECT_EQ(error.diagnostics()[0].file, "");
  }
  // A warrior that loads keeps its warnings; a missing file is an error of
  // the file.
  const zun::Warrior imp = zun::assemble(";name Imp\nunused\nMOV 0, 1\n", hill("94nop"), "imp.red");
  EXPECT_EQ(imp.name(), "Imp");
  EXPECT_EQ(imp.length(), 1u);
  ASSERT_EQ(imp.warnings().size(), 1u);
  EXPECT_EQ(imp.warnings()[0].severity, zun::Diagnostic::Severity::Warning);
  EXPECT_EQ(imp.warnings()[0].line, 2);
  // Without a ;name line the warrior is called after its file, with the directory and the
  // extension taken off.
  EXPECT_EQ(zun::assemble("MOV 0, 1\n", {}, "dir/plain.red").name(), "plain");
  try {
    zun::load("/nonexistent/warrior.red");
    FAIL() << "loaded";
  } catch (const zun::AssemblyError& error) {
    ASSERT_EQ(error.diagnostics().size(), 1u);
    EXPECT_EQ(error.diagnostics()[0].file, "/nonexistent/warrior.red");
    EXPECT_EQ(error.diagnostics()[0].line, 0);
  }
}

TEST(LibraryTest, SettingsThatMakeNoMatchAreRefused) {
  // Returns the message so that each check can search it. "accepted" contains none of the
  // fragments looked for, so settings that wrongly pass make the check fail and show that word.
  const auto refused = [](const zun::Settings& settings) {
    try {
      zun::resolve(settings);
    } catch (const zun::Error& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  zun::Settings unknown = hill("95");
  EXPECT_NE(refused(unknown).find("'95' is not one of zunak, 88, icws, 94nop"), std::string::npos) << refused(unknown);
  zun::Settings noCycles = hill("94");
  noCycles.maxCycles = 0;
  EXPECT_NE(refused(noCycles).find("the settings make no match"), std::string::npos) << refused(noCycles);
  zun::Settings crowded = hill("nano");
  crowded.minDistance = 41;
  EXPECT_NE(refused(crowded).find("the settings make no match"), std::string::npos) << refused(crowded);
  zun::Settings noCore;
  noCore.coreSize = 0;
  EXPECT_NE(refused(noCore).find("0 is not a core size"), std::string::npos) << refused(noCore);
  // Without a hill the core size may be changed, as other tests do, but a cycle limit or values
  // for names are refused.
  zun::Settings classicCycles;
  classicCycles.maxCycles = 5;
  EXPECT_NE(refused(classicCycles).find("needs --hill"), std::string::npos) << refused(classicCycles);
  zun::Settings classicValues;
  classicValues.values = {{"STEP", 3}};
  EXPECT_NE(refused(classicValues).find("need a hill"), std::string::npos) << refused(classicValues);
  zun::Settings badName = hill("94");
  // The name is at fault, not the value: it begins with a digit.
  badName.values = {{"2x", 3}};
  EXPECT_NE(refused(badName).find("'2x=3' is not NAME=VALUE"), std::string::npos) << refused(badName);

  zun::Settings tiny = hill("tiny");
  tiny.coreSize = 1600;
  const zun::Rules rules = zun::resolve(tiny);
  EXPECT_TRUE(rules.rules94);
  EXPECT_EQ(rules.coreSize, 1600u);
  // The P-space follows the core size given here, not the one of the row: 1600 / 16 = 100.
  EXPECT_EQ(rules.pSpaceSize, 100u);  // a sixteenth of the core
  EXPECT_EQ(rules.maxCycles, 8000u);
  EXPECT_EQ(zun::resolve({}).coreSize, 8000u);
}

// 10-2*3+1 is 3 in the hills' reading and 5 in C's; C's warns where they
// differ.
TEST(LibraryTest, SumsAreReadAsTheRowReadsThemUnlessAsked) {
  // The value tells which reading is expected: 3 for the hills', 10-(2*3+1), and 5 for C's,
  // (10-2*3)+1. The checks below derive the warning count and the resolved flag from it.
  struct Reading {
    std::string hill;
    bool hillArithmetic;
    bool cArithmetic;
    int value;
  };
  // The rows differ in their default: 94nop reads as the hills do and zunak as C does. The second
  // entry of each row uses the flag that turns the default round.
  const std::vector<Reading> readings = {
      {"94nop", false, false, 3}, {"94nop", false, true, 5}, {"zunak", false, false, 5}, {"zunak", true, false, 3}};
  for (const Reading& reading : readings) {
    SCOPED_TRACE(reading.hill + (reading.hillArithmetic ? " hill" : "") + (reading.cArithmetic ? " c" : ""));
    zun::Settings settings = hill(reading.hill);
    settings.hillArithmetic = reading.hillArithmetic;
    settings.cArithmetic = reading.cArithmetic;
    const zun::Warrior sum = zun::assemble("        DAT #10-2*3+1, #0\n", settings);
    const zun::Warrior plain = zun::assemble("        DAT #" + std::to_string(reading.value) + ", #0\n", settings);
    // Comparing hashes with a warrior that has the number written out shows which value the
    // assembler reached, without looking into its code.
    EXPECT_EQ(sum.hash(), plain.hash());
    EXPECT_EQ(sum.warnings().size(), reading.value == 5 ? 1u : 0u);
    EXPECT_EQ(zun::resolve(settings).hillArithmetic, reading.value == 3);
  }
  // The flags ask for opposite readings, so setting both is an error rather than one taking
  // precedence.
  zun::Settings both = hill("94");
  both.hillArithmetic = both.cArithmetic = true;
  EXPECT_THROW(zun::resolve(both), zun::Error);
  zun::Settings noHill;
  noHill.cArithmetic = true;
  EXPECT_THROW(zun::resolve(noHill), zun::Error);
}

TEST(LibraryTest, MatchesThatCannotBePlayedAreRefused) {
  const zun::Warrior imp94 = zun::assemble("MOV 0, 1\n", hill("94nop"));
  const zun::Warrior impTiny = zun::assemble("MOV 0, 1\n", hill("tiny"));
  const zun::Warrior imp = zun::assemble("MOV 0, 1\n");
  zun::Settings narrow;
  // A core of 199 is accepted by the assembler; the refusal comes when two such warriors have to
  // be placed.
  narrow.coreSize = 199;
  const zun::Warrior cramped = zun::assemble("MOV 0, 1\n", narrow);
  zun::PlayOptions zero;
  zero.rounds = 0;
  zun::PlayOptions tooMany;
  // One above the limit for a hill. Without a hill the limit is 2147483647, so the same number
  // would be within range there.
  tooMany.rounds = 1000001;
  zun::PlayOptions placed;
  placed.placementSeed = 5;
  zun::PlayOptions kept;
  // Within the classic range of rounds, so it is the keeping of a record for each round, on by
  // default, that is refused.
  kept.rounds = 40000000;
  zun::PlayOptions badPlacement;
  badPlacement.placementSeed = 0;
  // The calls are stored and run later in the loop, capturing by reference, so the warriors and
  // options above must stay in scope until it ends.
  const struct {
    std::string name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"other settings", [&] { zun::play(imp94, impTiny); }, "not assembled for the same settings"},
      {"no rounds", [&] { zun::play(imp, imp, zero); }, "0 is not a number of rounds from 1 to 2147483647"},
      {"too many '94 rounds", [&] { zun::play(imp94, imp94, tooMany); }, "from 1 to 1000000"},
      {"placement seed without a hill", [&] { zun::play(imp, imp, placed); }, "needs a hill"},
      {"placement seed out of range", [&] { zun::play(imp94, imp94, badPlacement); }, "0 is not a random value"},
      {"one warrior", [&] { zun::roundRobin({imp}); }, "at least two warriors"},
      {"nobody against", [&] { zun::against({imp}, {}); }, "at least one warrior on each side"},
      {"no room", [&] { zun::play(cramped, cramped); }, "leaves no room"},
      {"a warrior moved from",
       [&] {
         // A copy is emptied, not imp itself, because later cases still play imp. The use after
         // the move is deliberate: it has to end in an error.
         zun::Warrior moved = imp;
         const zun::Warrior taken = std::move(moved);
         zun::play(moved, taken);
       },
       "not a warrior"},
      {"too many rounds to keep", [&] { zun::play(imp, imp, kept); }, "play fewer, or without per-round results"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      test.call();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "played";
    } catch (const zun::Error& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos) << error.what();
    }
  }
}

// A long match on two threads ends when the calling thread is told to stop.
TEST(LibraryTest, ACallStopsWhenAsked) {
  const zun::Warrior imp = zun::assemble("MOV 0, 1\n");
  zun::PlayOptions options = rounds(1000000, 1, 2);
  options.perRound = false;
  // A plain int is enough only while the callback runs on a single thread. It returns true on the
  // third call alone; the count of 3 at the end also shows that play does not ask again once told
  // to stop.
  int asked = 0;
  options.stopRequested = [&asked] { return ++asked == 3; };
  EXPECT_THROW(zun::play(imp, imp, options), zun::Stopped);
  EXPECT_EQ(asked, 3);
}

// Counts known from the battle's steps: a splitter of SPL 0 / JMP -1 that
// reaches its four processes on its fourth turn, against an imp, for ten
// cycles each; and a DAT that dies on its first step.
TEST(LibraryTest, StatisticsCountWhatEachWarriorDid) {
  zun::Settings settings = hill("94nop");
  settings.maxProcesses = 4;
  settings.maxCycles = 10;
  const zun::Warrior splitter = zun::assemble("SPL 0\nJMP -1\n", settings);
  const zun::Warrior imp = zun::assemble("MOV 0, 1\n", settings);
  zun::PlayOptions options = rounds(2, 1, 1);
  options.statistics = true;
  const zun::Results results = zun::play(splitter, imp, options);
  ASSERT_EQ(results.rounds.size(), 2u);
  for (const zun::RoundResult& round : results.rounds) {
    ASSERT_TRUE(round.statistics);
    EXPECT_EQ(round.outcome, zun::Outcome::Tie);
    // Neither warrior dies, so both use their ten cycles: 10 + 10 = 20 instructions.
    EXPECT_EQ(round.instructions, 20u);
    EXPECT_EQ(round.processesAtEnd, (std::array<std::uint32_t, 2>{4, 1}));
    // -1 marks a warrior that was alive at the end.
    EXPECT_EQ(round.deathStep, (std::array<std::int64_t, 2>{-1, -1}));
    // Both lived through all 20 steps and share them equally, 10 each.
    EXPECT_EQ(round.survivalShare, (std::array<double, 2>{10.0, 10.0}));
    const zun::WarriorStatistics& a = (*round.statistics)[0];
    const zun::WarriorStatistics& b = (*round.statistics)[1];
    EXPECT_EQ(a.mostProcesses, 4u);
    // Turns 1, 3 and 4 execute SPL and add a process each, from 1 to 4; turn 2 is the JMP. After
    // that the limit of 4 stops the growth, though SPL still runs.
    EXPECT_EQ(a.processesCreated, 3u);
    EXPECT_EQ(a.wordsWritten, 0u);
    // Words are counted once however often they run: the splitter stays on its two instructions,
    // while the imp reaches a new one each turn and writes the next.
    EXPECT_EQ(a.wordsExecuted, 2u);
    EXPECT_EQ(b.mostProcesses, 1u);
    EXPECT_EQ(b.processesCreated, 0u);
    EXPECT_EQ(b.wordsWritten, 10u);
    EXPECT_EQ(b.wordsExecuted, 10u);
  }
  // Statistics do not change the results.
  EXPECT_EQ(results.json(), zun::play(splitter, imp, rounds(2, 1, 1)).json());

  const zun::Warrior dat = zun::assemble("DAT 0, 0\n");
  const zun::Warrior classicImp = zun::assemble("MOV 0, 1\n");
  options.threads = 2;
  // What follows from the end of a round comes without the counts too.
  for (const bool counted : {true, false}) {
    options.statistics = counted;
    const zun::Results death = zun::play(classicImp, dat, options);
    ASSERT_EQ(death.rounds.size(), 2u);
    for (const zun::RoundResult& round : death.rounds) {
      SCOPED_TRACE(round.round);
      EXPECT_EQ(round.outcome, zun::Outcome::FirstWins);
      // The imp moves first in one round of the two (one step before the
      // DAT dies), the DAT in the other.
      const std::int64_t steps = round.first == 0 ? 2 : 1;
      EXPECT_EQ(round.instructions, steps);
      // The step of death counts the moves of both warriors from 1: 2 when the imp went before the
      // DAT, 1 when the DAT began.
      EXPECT_EQ(round.deathStep, (std::array<std::int64_t, 2>{-1, steps}));
      EXPECT_EQ(round.processesAtEnd, (std::array<std::uint32_t, 2>{1, 0}));
      EXPECT_EQ(round.survivalShare, (std::array<double, 2>{steps / 2.0, steps / 2.0}));
      ASSERT_EQ(round.statistics.has_value(), counted);
      if (counted) {
        // The DAT counts as executed although it kills its process.
        EXPECT_EQ((*round.statistics)[1].wordsExecuted, 1u);
        // When the DAT moves first the round is over before the imp's turn, so nothing has been
        // written.
        EXPECT_EQ((*round.statistics)[0].wordsWritten, round.first == 0 ? 1u : 0u);
      }
    }
  }
}
