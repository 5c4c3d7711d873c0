// The parts of Zunopt below its tool: the ranges it varies, the values set
// in a source, the racing plan, the score, and the state's JSON and merge.

#include <cmath>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "racing.h"
#include "source_values.h"
#include "tuning.h"
#include "tuning_json.h"
#include "tuning_report.h"
#include "variation.h"

namespace {

TEST(Variation, ReadsRangesAndRefusesTheRest) {
  // A null error marks text that must parse into expected; in the other rows expected is a filler
  // and is not looked at.
  struct Case {
    const char* text;
    Variation expected;
    const char* error;
  };
  // A range without a step gets step 1, both ends belong to it, and a range of one value is
  // allowed. The upper end of the first row, 3998, can be reached from 2 in steps of 2.
  const Case cases[] = {
      {"STEP=2..3998/2", {"STEP", 2, 3998, 2}, nullptr},
      {"gap_1=-5..5", {"gap_1", -5, 5, 1}, nullptr},
      {"X=7..7", {"X", 7, 7, 1}, nullptr},
      {"STEP=9..2", {}, "'STEP=9..2' is an empty range: 9 is above 2"},
      {"STEP=1..9/0", {}, "'STEP=1..9/0' has the step 0: a step is 1 or more"},
      {"STEP=1-9", {}, "'STEP=1-9' is not NAME=LO..HI or NAME=LO..HI/STEP"},
      {"9X=1..2", {}, "'9X=1..2' is not NAME=LO..HI or NAME=LO..HI/STEP"},
      {"X=a..2", {}, "'X=a..2' is not NAME=LO..HI or NAME=LO..HI/STEP with whole numbers of at most 18 digits"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    const Result<Variation> parsed = parseVariation(row.text);
    if (row.error == nullptr) {
      ASSERT_TRUE(parsed.ok());
      EXPECT_EQ(parsed.value(), row.expected);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.failure().lines.front(), row.error);
    }
  }
}

TEST(Variation, GridNumbersCandidatesWithTheLastNameFastest) {
  // A has the values 1 and 3, B has 10, 11 and 12, so there are 2 x 3 = 6 candidates. Index 2 is
  // still the first A with the third B; index 5 is the last of both.
  const Grid grid({{"A", 1, 3, 2}, {"B", 10, 12, 1}});
  ASSERT_EQ(grid.size(), 6u);
  EXPECT_EQ(grid.values(0), (std::vector<std::int64_t>{1, 10}));
  EXPECT_EQ(grid.values(2), (std::vector<std::int64_t>{1, 12}));
  EXPECT_EQ(grid.values(5), (std::vector<std::int64_t>{3, 12}));
  // The true product, 1000001 x 1000001, is not returned: the size stops one above the limit,
  // which is enough for a caller to see that the grid is too large.
  EXPECT_EQ(Grid({{"A", 0, 1'000'000, 1}, {"B", 0, 1'000'000, 1}}).size(), kMaxCandidates + 1);
}

TEST(SourceValues, AnEquIsReplacedInPlaceAndOtherNamesAreDefined) {
  const std::string source =
      "junk before\n;redcode-94\nSTEP EQU 4 ; the step\ngap:  equ 100\r\nDAT #STEP, #GAP2\nX EQU STEP*2\n";
  // A negative number is put in parentheses, so that it stays one operand where the name is used
  // in a sum such as STEP*2. For a name given twice the last value counts, gap being 9 and not 7.
  // Comments, the colon, the case of equ and the line ends stay as they were.
  const ValuedSource valued = withValues(source, {{"STEP", -8}, {"gap", 7}, {"GAP2", 3}, {"gap", 9}});
  EXPECT_EQ(valued.text,
            "junk before\n;redcode-94\nSTEP EQU (-8) ; the step\ngap:  equ 9\r\nDAT #STEP, #GAP2\nX EQU STEP*2\n");
  // GAP2 has no EQU to replace, so it is handed back for the caller to define, and the text is
  // left alone at its use.
  ASSERT_EQ(valued.definitions.size(), 1u);
  EXPECT_EQ(valued.definitions[0].name, "GAP2");
  EXPECT_EQ(valued.definitions[0].value, 3);

  EXPECT_TRUE(definesByEqu(source, "X"));
  EXPECT_FALSE(definesByEqu(source, "GAP2"));
  EXPECT_TRUE(usesName(source, "GAP2"));
  EXPECT_FALSE(usesName(source, "the"));   // in a comment
  EXPECT_FALSE(usesName(source, "junk"));  // before the ;redcode line
  EXPECT_FALSE(usesName(source, "GAP"));   // only part of a word
}

TEST(SourceValues, TheProgramStartsAfterItsRedcodeLine) {
  // The offset is that of the character after the line end: 5 for "mail" and its newline, then 17
  // for the marker line with its blanks, CR and LF, which makes 22. The marker is found in any
  // case and after leading blanks.
  EXPECT_EQ(afterRedcodeLine("mail\n  ;RedCode-94 x\r\nMOV 0, 1\n"), 22u);
  // With no newline after the marker the result is the length of the text, 8, so the rest is
  // empty.
  EXPECT_EQ(afterRedcodeLine(";redcode"), 8u);
  EXPECT_EQ(afterRedcodeLine("MOV 0, 1\n;redcode\n"), 18u);
  // Without a marker the program starts at 0 and nothing is skipped.
  EXPECT_EQ(afterRedcodeLine("MOV 0, 1\n"), 0u);
}

TEST(SourceValues, ReadsNameEqualsValue) {
  EXPECT_EQ(parseValue("STEP=-12")->value, -12);
  EXPECT_EQ(parseValue("S_1=+5")->name, "S_1");
  // The last entry has 19 digits, one more than the 18 that the range parser names as its limit.
  // Eighteen digits fit a 64-bit integer whatever they are.
  for (const char* bad : {"STEP", "=5", "1X=2", "X=", "X=1e3", "X=1234567890123456789"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseValue(bad).has_value());
  }
}

TEST(Racing, SmallGridsAreOneStageAndLargeOnesAThirdKeptEachTime) {
  // 27 candidates are few enough to play in full at once, whatever the rounds.
  EXPECT_EQ(racingPlan(27, 200), (std::vector<Stage>{{27, 200}}));
  EXPECT_EQ(racingPlan(1000, 20), (std::vector<Stage>{{1000, 20}}));  // 7 rounds would be too few
  // Going back from the full rounds, each earlier stage has a third of them, rounded up: 24 / 3 =
  // 8. The candidates are divided the same way going forward: 100 / 3 gives 34.
  EXPECT_EQ(racingPlan(100, 24), (std::vector<Stage>{{100, 8}, {34, 24}}));
  // Rounds from the end: 200, 67, 23, 8; a fifth stage would have 3 and is not added. Candidates
  // from the start: 201899, 67300, 22434, 7478.
  EXPECT_EQ(racingPlan(201899, 200),
            (std::vector<Stage>{{201899, 8}, {67300, 23}, {22434, 67}, {7478, 200}}));
  // Here the candidates end the plan, not the rounds: 112 could be divided again, but 23
  // candidates are already no more than 27.
  EXPECT_EQ(racingPlan(200, 1000), (std::vector<Stage>{{200, 112}, {67, 334}, {23, 1000}}));
  // The validation stage: the best of the last stage, at its rounds.
  EXPECT_EQ(tuningPlan(100, 24, 10), (std::vector<Stage>{{100, 8}, {34, 24}, {10, 24}}));
  // Ten are asked for but only five exist, so the validation takes those five.
  EXPECT_EQ(tuningPlan(5, 24, 10), (std::vector<Stage>{{5, 24}, {5, 24}}));
  EXPECT_EQ(tuningPlan(100, 24, 0), racingPlan(100, 24));
}

TEST(Racing, ScoreAndStandardError) {
  // The fields are wins, losses and ties in that order, so this is two wins, one loss and one tie.
  const Tally tally{2, 1, 1};  // points 3, 3, 1, 0: mean 7/4
  EXPECT_DOUBLE_EQ(tally.mean(), 1.75);
  // Sample variance: (1.25^2 * 2 + 0.75^2 + 1.75^2) / 3 = 2.25, so 1.5 / 2.
  EXPECT_DOUBLE_EQ(tally.standardError(), 0.75);
  // With one round there is no spread to estimate and the divisor n - 1 would be 0; the result is
  // 0 instead.
  EXPECT_EQ((Tally{0, 0, 1}).standardError(), 0.0);
  // Equal means rank by index; exact, whatever the rounds.
  EXPECT_TRUE(ranksBefore({1, 0, 0}, 5, {3, 0, 0}, 6));
  // Four points in four rounds against three in three: both means are exactly 1, so the lower
  // index goes first. Comparing rounded quotients could decide such a tie by accident.
  EXPECT_TRUE(ranksBefore({1, 2, 1}, 0, {1, 2, 0}, 1));
}

TEST(Racing, AMeleeScoresItsBattlesPoints) {
  // Four warriors, points (W*W-1)/S: 15, 7, 5, 3 for S = 1 ... 4.
  const Tally tally = meleeTally({0, 1, 2, 3, 1}, 4, {0, 15, 7, 5, 3});
  // Surviving alone is a win and surviving with others a tie: 1 win, 4 losses, 2 + 3 + 1 = 6 ties.
  // The points add up to 47 and their squares to 407.
  EXPECT_EQ(tally, (Tally{1, 4, 6, true, 15 + 2 * 7 + 3 * 5 + 3, 225 + 2 * 49 + 3 * 25 + 9}));
  EXPECT_DOUBLE_EQ(tally.mean(), 47.0 / 11);
  // The sample variance of 15, 7, 7, 5, 5, 5, 3 and four 0s.
  const double mean = 47.0 / 11;
  // The sum of squared deviations comes from the stored sums alone, as squares minus n times the
  // mean squared. That is why a melee tally has to keep the squares: wins, losses and ties do not
  // give them back.
  const double squares = 407 - 11 * mean * mean;
  EXPECT_DOUBLE_EQ(tally.standardError(), std::sqrt(squares / 10) / std::sqrt(11.0));
  // Ranked by points per round, not by wins.
  EXPECT_TRUE(ranksBefore(meleeTally({0, 0, 4}, 0, {0, 15, 7}), 1, meleeTally({0, 1, 0}, 3, {0, 15, 7}), 0));

  // A formula may give fewer than nothing: 2 alone, -1 with another.
  const Tally crowded = meleeTally({0, 1, 3}, 0, {0, 2, -1});
  EXPECT_EQ(crowded, (Tally{1, 0, 3, true, -1, 4 + 3}));
  EXPECT_DOUBLE_EQ(crowded.mean(), -0.25);
  // A loss (0 points) ranks before -1 per round, which ranks before -2 in
  // fewer rounds.
  const Tally lost = meleeTally({0, 0, 0}, 4, {0, 2, -1});
  // The means are 0, -1/4 and -2/2 = -1. The better side is given the higher index each time, so
  // the index cannot be what decides.
  EXPECT_TRUE(ranksBefore(lost, 1, crowded, 0));
  EXPECT_FALSE(ranksBefore(crowded, 0, lost, 1));
  EXPECT_TRUE(ranksBefore(crowded, 1, meleeTally({0, 0, 2}, 0, {0, 2, -1}), 0));
}

// The common starting state. STEP runs from 2 to 80 by 2, so candidate i has the value 2 + 2i and
// there are 40 of them. A test that changes the variations has to set the stages, and byEqu where
// the number of names changes, to match.
Tuning sampleTuning() {
  Tuning tuning;
  TuningSettings& settings = tuning.settings;
  settings.version = "1.0.0";
  settings.warriorFile = "stone.red";
  settings.warriorName = "Pebble";
  settings.sourceHash = 0x0123456789abcdefULL;
  settings.variations = {{"STEP", 2, 80, 2}};
  // One flag for each variation, in the same order.
  settings.byEqu = {true};
  settings.bench = {{"Imp", "bench/imp.red", 1, 0, 0xfedcba9876543210ULL},
                    {"Rock", "bench/rock red.red", 4, 1, 42}};
  settings.hill.hill = "tiny";
  settings.hill.maxCycles = 2000;
  settings.seed = 7;
  settings.placementSeed = 12345;
  settings.rounds = 24;
  // Gives two stages, 40 candidates at 8 rounds and 14 at 24.
  settings.stages = racingPlan(40, 24);
  return tuning;
}

TEST(Tuning, JsonReadsBackToTheSameState) {
  Tuning tuning = sampleTuning();
  ASSERT_EQ(tuning.settings.stages.size(), 2u);
  for (std::uint64_t i = 0; i < 40; ++i) {
    if (i == 3) {
      // A skipped candidate counts as dealt with: the first stage is complete with 39 results and
      // this one reason, and the skipped one does not go on.
      tuning.skipped[i] = "stone.red:3:1: error: no";
      continue;
    }
    // One tally for each benchmark warrior, both of 8 rounds. The second is the same for everyone,
    // so the rank depends on i % 8 alone.
    tuning.played[i].push_back({{i % 8, 8 - i % 8, 0}, {1, 2, 5}});
  }
  // Stages are numbered from 0 here, though the messages and the table count from 1.
  EXPECT_EQ(tuning.currentStage(), 1u);
  // The list comes back in index order, not by rank. Five candidates have 7 wins and five have 6,
  // which leaves four places for those with 5: 5, 13, 21 and 29.
  const std::vector<std::uint64_t> next = tuning.stageCandidates(1);
  // The 14 best: 7 and 6 wins of 8, then the first four of 5 wins.
  EXPECT_EQ(next, (std::vector<std::uint64_t>{5, 6, 7, 13, 14, 15, 21, 22, 23, 29, 30, 31, 38, 39}));
  for (const std::uint64_t index : next) {
    tuning.played[index].push_back({{3, 20, 1}, {24, 0, 0}});
  }
  EXPECT_FALSE(tuning.currentStage().has_value());

  const std::string json = tuningJson(tuning);
  const Result<Tuning> parsed = parseTuning(json);
  ASSERT_TRUE(parsed.ok()) << parsed.failure().lines.front();
  // The parsed state is compared by writing it again, so a field that is lost or altered on
  // reading shows up as a difference in the text.
  EXPECT_EQ(tuningJson(parsed.value()), json);
  EXPECT_NE(json.find("\"zuntour\":\"Zuntour --hill tiny --max-cycles 2000 --seed 7 --placement-seed 12345 "
                      "--rounds 24 -D STEP=16 stone.red --against bench/imp.red 'bench/rock red.red'\""),
            std::string::npos)
      << json;
  // Points of the last stage: 3 x 3 + 1 = 10 against Imp and 24 x 3 = 72 against Rock.
  EXPECT_NE(json.find("\"zuntour_score\":82"), std::string::npos);

  // Results written before the validation stage validate nothing.
  std::string earlier = json;
  const std::string validation = "    \"validate\": 0,\n    \"validation_placement_seed\": null,\n";
  ASSERT_NE(earlier.find(validation), std::string::npos) << json;
  earlier.erase(earlier.find(validation), validation.size());
  const Result<Tuning> old = parseTuning(earlier);
  ASSERT_TRUE(old.ok()) << old.failure().lines.front();
  EXPECT_EQ(tuningJson(old.value()), json);

  // One tie more makes 25 rounds where the stage has 24, so the counts no longer fit and the state
  // is refused. The 8 skips the length of the replaced text.
  const std::string broken = json.substr(0, json.find("[3,20,1]")) + "[3,20,2]" +
                             json.substr(json.find("[3,20,1]") + 8);
  const Result<Tuning> refused = parseTuning(broken);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().lines.front().rfind("candidate ", 0), 0u);
}

TEST(Tuning, AMeleeReadsBackAndReplaysWithZuntourMelee) {
  Tuning tuning = sampleTuning();
  tuning.settings.melee = true;
  tuning.settings.scoreFormula = "(W*W-1)/S";
  tuning.settings.variations = {{"STEP", 2, 8, 2}};
  tuning.settings.stages = racingPlan(4, 24);
  for (std::int64_t i = 0; i < 4; ++i) {
    // A melee has one tally for the whole field, not one for each opponent. The counts i, 24 - 2i
    // and i add up to 24 rounds for every candidate; the points 8, 4 and 2 are the formula for
    // three warriors, with 8 / 3 cut to 2.
    tuning.played[static_cast<std::uint64_t>(i)].push_back({meleeTally({0, i, 24 - 2 * i, i}, 0, {0, 8, 4, 2})});
  }
  const std::string json = tuningJson(tuning);
  const Result<Tuning> parsed = parseTuning(json);
  ASSERT_TRUE(parsed.ok()) << parsed.failure().lines.front();
  EXPECT_EQ(tuningJson(parsed.value()), json);
  // Candidate 3: 3 x 8 + 18 x 4 + 3 x 2 points, 3 x 64 + 18 x 16 + 3 x 4 squares.
  EXPECT_NE(json.find("\"stages\":[[[3,0,21,102,492]]],\"zuntour\":\"Zuntour --melee --hill tiny --max-cycles 2000 "
                      "--seed 7 --placement-seed 12345 --rounds 24 -D STEP=8 stone.red bench/imp.red "
                      "'bench/rock red.red'\",\"zuntour_score\":102"),
            std::string::npos)
      << json;
  // Results written before the formula could be chosen score by the default.
  std::string earlier = json;
  const std::string formula = "    \"score_formula\": \"(W*W-1)/S\",\n";
  ASSERT_NE(earlier.find(formula), std::string::npos) << json;
  earlier.erase(earlier.find(formula), formula.size());
  const Result<Tuning> old = parseTuning(earlier);
  ASSERT_TRUE(old.ok()) << old.failure().lines.front();
  EXPECT_EQ(tuningJson(old.value()), json);
  // Another formula goes into the command, and negative points read back.
  Tuning custom = tuning;
  custom.settings.scoreFormula = "(S==1)*W - (S>1)";
  // With three warriors the formula gives 3 alone and -1 otherwise: 3 x 3 - 21 = -12 points, and 3
  // x 9 + 21 = 48 squares.
  custom.played[3] = {{meleeTally({0, 3, 21, 0}, 0, {0, 3, -1, -1})}};
  const std::string customJson = tuningJson(custom);
  const Result<Tuning> customParsed = parseTuning(customJson);
  ASSERT_TRUE(customParsed.ok()) << customParsed.failure().lines.front();
  EXPECT_EQ(tuningJson(customParsed.value()), customJson);
  EXPECT_NE(customJson.find("\"stages\":[[[3,0,21,-12,48]]],\"zuntour\":\"Zuntour --melee --hill tiny --max-cycles "
                            "2000 --score-formula '(S==1)*W - (S>1)' --seed 7"),
            std::string::npos)
      << customJson;

  // A melee's result has its points and squares; a duel's has not.
  std::string duel = json;
  // The shortened result still adds up to 24 rounds, so it is the missing points and squares that
  // get it refused.
  duel.replace(duel.find("[3,0,21,102,492]"), 16, "[3,0,21]");
  const Result<Tuning> refused = parseTuning(duel);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().lines.front(),
            "candidate 3 has a result that is not [wins, losses, ties, points, squares] of 24 rounds");
}

// The validation stage plays the best of the last stage again, from the
// random value after the last stage's rounds, and its score ranks them.
TEST(Tuning, TheValidationRanksTheBestOfTheLastStage) {
  Tuning tuning = sampleTuning();
  tuning.settings.validated = 2;
  tuning.settings.stages = tuningPlan(40, 24, 2);
  // The plan has three stages, but the validation does not count as a racing stage.
  ASSERT_EQ(tuning.settings.racingStages(), 2u);
  for (std::uint64_t i = 0; i < 40; ++i) {
    tuning.played[i].push_back({{i % 8, 8 - i % 8, 0}, {0, 8, 0}});
  }
  for (const std::uint64_t index : tuning.stageCandidates(1)) {
    // Candidate 7 gets 60 points in 48 rounds, 1.25; the other 13 get 30, which is 0.625.
    tuning.played[index].push_back({{index == 7 ? 20u : 10u, index == 7 ? 4u : 14u, 0}, {0, 24, 0}});
  }
  const std::vector<std::uint64_t> validated = tuning.stageCandidates(2);
  ASSERT_EQ(validated.size(), 2u);
  EXPECT_EQ(validated.front(), 5u);  // the first of the equal scores after 7
  EXPECT_EQ(validated.back(), 7u);
  // The table tells of the validation once it has ranked the candidates.
  const auto rankedByTheValidation = [&] {
    return tuningTable(tuning, 3).find("Ranked by the validation: the 2 best of stage 2") != std::string::npos;
  };
  EXPECT_FALSE(rankedByTheValidation());
  tuning.played[7].push_back({{5, 19, 0}, {0, 24, 0}});
  // One of the two validations is not enough: the ranking changes when both are in.
  EXPECT_FALSE(rankedByTheValidation());
  // 27 points in 48 rounds, 0.5625, against 15 in 48 for candidate 7, 0.3125.
  tuning.played[5].push_back({{9, 15, 0}, {0, 24, 0}});
  EXPECT_FALSE(tuning.currentStage().has_value());
  EXPECT_TRUE(rankedByTheValidation());
  // 7 won the race (1.25 against 0.625), 5 the validation; those of the
  // last stage that were not validated come after them.
  const std::vector<std::uint64_t> ranking = tuning.ranking();
  // Candidate 6 stays third although its 0.625 from the race is above both validation scores:
  // scores of different stages are not compared with each other.
  EXPECT_EQ(std::vector<std::uint64_t>(ranking.begin(), ranking.begin() + 3), (std::vector<std::uint64_t>{5, 7, 6}));

  // The racing stages share the seed from the settings; the validation alone gets another one.
  EXPECT_EQ(tuning.settings.stagePlacementSeed(1), 12345);
  // 24 steps of the generator from 12345.
  std::int64_t random = 12345;
  for (int round = 0; round < 24; ++round) {
    random = random * 16807 % 2147483647;
  }
  EXPECT_EQ(tuning.settings.stagePlacementSeed(2), random);
  EXPECT_EQ(zuntourCommand(tuning.settings, {12}, 2),
            "Zuntour --hill tiny --max-cycles 2000 --seed 7 --placement-seed " + std::to_string(random) +
                " --rounds 24 -D STEP=12 stone.red --against bench/imp.red 'bench/rock red.red'");

  const std::string json = tuningJson(tuning);
  EXPECT_NE(json.find("\"validation\":{\"rounds\":24,\"score\":0.5625,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"validation_score\": 0.5625,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"decided_by\": \"validation\""), std::string::npos) << json;
  const Result<Tuning> parsed = parseTuning(json);
  ASSERT_TRUE(parsed.ok()) << parsed.failure().lines.front();
  EXPECT_EQ(tuningJson(parsed.value()), json);
  // A validated candidate's row ends with its validation; the others' rows
  // leave those columns empty.
  const std::string csv = tuningCsv(tuning);
  // Candidate 5 has 10 wins and 14 + 24 = 38 losses in the last racing stage, a score of 0.625
  // with its standard error, then the two validation columns. Candidate 6 has the same race result
  // and two empty fields.
  EXPECT_NE(csv.find("\n5,12,2,24,10,38,0,0.625000,0.177715,0.562500,0.170799\n6,14,2,24,10,38,0,0.625000,"
                     "0.177715,,\n"),
            std::string::npos)
      << csv;
}

// The hills' reading of sums is part of the run: kept in its JSON, carried
// by the commands that play its games again, and a shard of a run that read
// sums otherwise is not merged with it.
TEST(Tuning, TheHillsArithmeticIsKeptAndReplayed) {
  Tuning tuning = sampleTuning();
  tuning.settings.hill.hillArithmetic = true;
  EXPECT_EQ(zuntourCommand(tuning.settings, {16}, 1),
            "Zuntour --hill tiny --hill-arithmetic --max-cycles 2000 --seed 7 --placement-seed 12345 "
            "--rounds 24 -D STEP=16 stone.red --against bench/imp.red 'bench/rock red.red'");
  const std::string json = tuningJson(tuning);
  const std::string kept = "\"core_size\": null,\n    \"hill_arithmetic\": true,\n";
  ASSERT_NE(json.find(kept), std::string::npos) << json;
  const Result<Tuning> parsed = parseTuning(json);
  ASSERT_TRUE(parsed.ok()) << parsed.failure().lines.front();
  EXPECT_TRUE(parsed.value().settings.hill.hillArithmetic);
  EXPECT_EQ(tuningJson(parsed.value()), json);

  // Results of before the rows brought the hills' reading keep the reading
  // they played: C's unless they asked for the hills'.
  const std::string choice = "\"c_arithmetic\": false,\n";
  ASSERT_NE(json.find(choice), std::string::npos) << json;
  // The missing c_arithmetic key is what marks a file as older. Here the request for the hills'
  // reading is still present, so it is kept.
  std::string hillsBefore = json;
  hillsBefore.erase(hillsBefore.find(choice), choice.size());
  const Result<Tuning> keptHills = parseTuning(hillsBefore);
  ASSERT_TRUE(keptHills.ok()) << keptHills.failure().lines.front();
  EXPECT_TRUE(keptHills.value().settings.hill.hillArithmetic);
  EXPECT_FALSE(keptHills.value().settings.hill.cArithmetic);
  std::string earlier = hillsBefore;
  // With both keys gone the reader has to set C's reading explicitly, because the row tiny by
  // itself would now read sums the other way.
  earlier.replace(earlier.find(kept), kept.size(), "\"core_size\": null,\n");
  const Result<Tuning> old = parseTuning(earlier);
  ASSERT_TRUE(old.ok()) << old.failure().lines.front();
  EXPECT_FALSE(old.value().settings.hill.hillArithmetic);
  EXPECT_TRUE(old.value().settings.hill.cArithmetic);
  // Then "88" named Zunak's values, the row now called "zunak".
  std::string by88 = earlier;
  // Built from the text without the c_arithmetic key, so it is still read as an older file. The 14
  // is the length of the replaced key and value.
  by88.replace(by88.find("\"hill\": \"tiny\""), 14, "\"hill\": \"88\"");
  const Result<Tuning> zunak = parseTuning(by88);
  ASSERT_TRUE(zunak.ok()) << zunak.failure().lines.front();
  EXPECT_EQ(zunak.value().settings.hill.hill, "zunak");
  EXPECT_EQ(zuntourCommand(old.value().settings, {16}, 1),
            "Zuntour --hill tiny --c-arithmetic --max-cycles 2000 --seed 7 --placement-seed 12345 "
            "--rounds 24 -D STEP=16 stone.red --against bench/imp.red 'bench/rock red.red'");
}

TEST(Tuning, TheBestSourceHoldsItsValuesAndHowItWasFound) {
  Tuning tuning = sampleTuning();
  tuning.settings.variations = {{"STEP", 1, 2, 1}, {"DIST", 5, 5, 1}};
  // STEP has an EQU in the source below and is changed in place; DIST has none and gets a line of
  // its own.
  tuning.settings.byEqu = {true, false};
  tuning.settings.stages = racingPlan(2, 24);
  tuning.played[0].push_back({{1, 23, 0}, {0, 24, 0}});
  tuning.played[1].push_back({{2, 22, 0}, {0, 24, 0}});
  // Candidate 1 wins: 2 wins in 48 rounds, 24 against each of two warriors, are 6 / 48 = 0.125.
  // The comments and the DIST line go directly after the marker line, since text before that line
  // is not part of the program.
  EXPECT_EQ(bestSource(tuning, "; mail\n;RedCode\nSTEP EQU 7\nMOV 0, DIST+STEP\n", "9.9"),
            "; mail\n;RedCode\n"
            "; Tuned by Zunopt 9.9: STEP=2 DIST=5 scored 0.125 +- 0.087 points a round in 48 rounds against 2 "
            "warriors, the best of 2 candidates (1 stage, hill tiny, seed 7).\n"
            "; Its games: Zuntour --hill tiny --max-cycles 2000 --seed 7 --placement-seed 12345 --rounds 24 -D STEP=2 "
            "-D DIST=5 stone.red --against bench/imp.red 'bench/rock red.red'\n"
            "DIST EQU 5\n"
            "STEP EQU 2\nMOV 0, DIST+STEP\n");
}

TEST(Tuning, MergeNeedsEveryShardOfOneStageOnce) {
  Tuning one = sampleTuning();
  // Shards are numbered from 1, as the option --shard I/N writes them.
  one.settings.shard = Shard{1, 2};
  one.played[0].push_back({{1, 7, 0}, {0, 8, 0}});
  Tuning two = sampleTuning();
  two.settings.shard = Shard{2, 2};
  two.played[1].push_back({{2, 6, 0}, {0, 8, 0}});

  const Result<Tuning> merged = mergeShards({one, two}, {"a.json", "b.json"});
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(merged.value().played.size(), 2u);
  // The merged state stands for the whole run, so it no longer names a shard.
  EXPECT_FALSE(merged.value().settings.shard.has_value());

  struct Case {
    const char* name;
    std::vector<Tuning> shards;
    const char* error;
  };
  Tuning otherSeed = two;
  otherSeed.settings.seed = 8;
  Tuning laterStage = two;
  // Counted from 0, so this is stage 2 in the message.
  laterStage.settings.shardStage = 1;
  // The first state in the list is the reference the others are compared with, so most messages
  // name b.json as the one that does not fit. A missing shard belongs to no file and is reported
  // under the tool's name.
  const Case cases[] = {
      {"missing", {one}, "Zunopt: error: shard 2/2 of stage 1 is missing"},
      {"twice", {one, one}, "b.json: error: holds shard 1/2, as a.json does"},
      {"other run", {one, otherSeed},
       "b.json: error: not a shard of the same run as a.json (its warrior, values, benchmark or settings differ)"},
      {"other stage", {one, laterStage}, "b.json: error: shard 2/2 of stage 2, not of the 2 shards of stage 1 in a.json"},
      {"no shard", {sampleTuning(), two},
       "a.json: error: not the results of a shard (no settings.shard): run each shard with --shard I/N"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const Result<Tuning> refused = mergeShards(row.shards, {"a.json", "b.json"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().lines.front(), row.error);
  }
}

}  // namespace
