#pragma once

// The points of one warrior for one round of a battle, as a formula in W
// (the warriors of the battle) and S (the warriors alive at its end), read
// with the assembler's grammar of expressions in C's reading: C's operators
// and precedence, comparisons and logic giving 1 or 0, 64-bit signed
// arithmetic. Only survivors score, so S runs from 1 to W.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The hills' formula: a lone winner of a duel gets 3, each of two survivors 1.
inline constexpr std::string_view kDefaultScoreFormula = "(W*W-1)/S";

// The points of one round lie in -kMostRoundPoints ... kMostRoundPoints, so
// that their sums over every round a run can play (and, for Zunopt, their
// squares) fit 64 bits.
inline constexpr std::int64_t kMostRoundPoints = 1'000'000;

// The points of a survivor in a battle of `warriors`, indexed by the number
// of survivors (index 0 unused, 0).
struct ScoreTable {
  std::string formula;
  std::vector<std::int64_t> points;

  std::int64_t operator()(std::uint32_t survivors) const { return points.at(survivors); }
};

// Reads `formula` and evaluates it for every S of a battle of `warriors`
// (1 or more); a message when it does not parse, names anything but W and
// S, divides by zero or overflows for some S, or gives points beyond
// kMostRoundPoints either way.
std::variant<ScoreTable, std::string> scoreTable(std::string_view formula, std::uint32_t warriors);
