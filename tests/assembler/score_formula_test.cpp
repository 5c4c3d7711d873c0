/*
 * Checks scoreTable, which works out a score formula over W warriors and S survivors. Its result
 * is a variant: a ScoreTable that gives the points when called with S, or a text that says why the
 * formula was refused. One test takes each side, running through a table of formulas.
 */
#include "score_formula.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FormulaCase {
  const char* formula;
  std::uint32_t warriors;
  std::vector<std::int64_t> points;  // for S = 1 ... W
};

TEST(ScoreFormulaTest, PointsForEveryNumberOfSurvivors) {
  // Division drops the fraction: with W=4, (W*W-1)/S is 15/S, so S=2 gives 7 and S=4 gives 3.
  const std::vector<FormulaCase> cases{
      {"(W*W-1)/S", 2, {3, 1}},
      {"(W*W-1)/S", 1, {0}},
      {"(W*W-1)/S", 4, {15, 7, 5, 3}},
      {"(W+1)/S", 5, {6, 3, 2, 1, 1}},
      {"(S==1)*W + (S!=1)", 3, {3, 1, 1}},
      {" 10-2*3+1 ", 2, {5, 5}},  // C's reading, not the hills'
      {"-S", 2, {-1, -2}},
      {"1000000*(S-2)", 3, {-1000000, 0, 1000000}},  // the most points either way
  };
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.formula);
    auto table = scoreTable(c.formula, c.warriors);
    ASSERT_TRUE(std::holds_alternative<ScoreTable>(table)) << std::get<std::string>(table);
    for (std::uint32_t s = 1; s <= c.warriors; ++s) {
      EXPECT_EQ(std::get<ScoreTable>(table)(s), c.points[s - 1]) << "S=" << s;
    }
  }
}

TEST(ScoreFormulaTest, FormulasWithoutAValueAreRefusedWithTheirCause) {
  struct Bad {
    const char* formula;
    const char* message;
  };
  // W is 3, and the message names the first S that fails: 500000*S gives 1000000 at S=2, still
  // allowed, and 1500000 at S=3.
  for (const Bad& b : {
           Bad{"W/(S-2)", "score formula 'W/(S-2)' with W=3 and S=2: column 2: division by zero"},
           Bad{"(W+", "score formula '(W+' with W=3 and S=1: column 4: expected"},
           Bad{"N/S", "score formula 'N/S' with W=3 and S=1: column 1: 'N' is neither W nor S"},
           Bad{"", "score formula '' with W=3 and S=1: column 1: expected"},
           Bad{"W S", "score formula 'W S' with W=3 and S=1: column 3: expected the end of the line"},
           Bad{"S-1000002", "score formula 'S-1000002' with W=3 and S=1: -1000001 points, outside -1000000 to 1000000"},
           Bad{"500000*S", "score formula '500000*S' with W=3 and S=3: 1500000 points, outside -1000000 to 1000000"},
       }) {
    SCOPED_TRACE(b.formula);
    auto table = scoreTable(b.formula, 3);
    ASSERT_TRUE(std::holds_alternative<std::string>(table));
    // Compares only the start, so the rows that end in 'expected' leave the rest open.
    EXPECT_EQ(std::get<std::string>(table).rfind(b.message, 0), 0u) << std::get<std::string>(table);
  }
}

}  // namespace
