#pragma once

// How Zunopt spends its rounds: the stages of successive halving and the
// validation after them, and the score that ranks the candidates of a
// stage.
//
// A small grid (at most kGridLimit candidates) is one stage: every candidate
// plays the full rounds. A larger one is raced: every candidate plays a few
// rounds against every benchmark warrior, the best third of them play three
// times as many, and so on, until the last stage plays the full rounds.
// A stage is added while the last one holds more than kGridLimit
// candidates and the first would still play kMinStageRounds or more.

#include <cstddef>
#include <cstdint>
#include <vector>

// Candidates kept from one stage to the next: one in kKeepOneIn; the rounds
// grow by the same factor.
constexpr std::uint64_t kKeepOneIn = 3;
constexpr std::uint64_t kGridLimit = 27;
constexpr std::int32_t kMinStageRounds = 8;
// The most benchmark warriors, and the most rounds of a match (those of
// Zuntour --hill, whose matches are played whole).
constexpr std::size_t kMaxBench = 1000;
constexpr std::int32_t kMaxRounds = 1'000'000;

struct Stage {
  std::uint64_t candidates = 0;  // the most that play it
  std::int32_t rounds = 0;       // of each match
  bool operator==(const Stage&) const = default;
};

// The stages for a grid of `candidates` and `rounds` rounds in the last.
std::vector<Stage> racingPlan(std::uint64_t candidates, std::int32_t rounds);

// The candidates that a run validates unless told otherwise.
constexpr std::uint64_t kDefaultValidated = 10;

// The stages of a run: those of racingPlan, then, when `validated` is above
// 0, the validation stage, in which the best `validated` candidates of the
// last stage (all of them if it holds fewer) play `rounds` rounds again on
// placements that no stage used. The winner is the best of the validation,
// so that a candidate that only drew lucky placements in the race does not
// win.
std::vector<Stage> tuningPlan(std::uint64_t candidates, std::int32_t rounds, std::uint64_t validated);

// The rounds a candidate played against the benchmark and what they gave.
// In a melee (all the benchmark warriors and the candidate in one battle), a
// win is a round the candidate survived alone, a tie one it survived with
// others, a loss one it died in; its points are then those of the battle
// (below 0 under a score formula that gives fewer), with the sum of the
// squares of its points of single rounds.
struct Tally {
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t ties = 0;
  bool melee = false;
  std::int64_t meleePoints = 0;
  std::uint64_t meleeSquares = 0;

  std::uint64_t rounds() const { return wins + losses + ties; }
  // 3 a win, 1 a tie; a melee's points.
  std::int64_t points() const { return melee ? meleePoints : static_cast<std::int64_t>(3 * wins + ties); }
  // Points per round.
  double mean() const;
  // The standard error of the mean: the sample standard deviation of the
  // points of single rounds over the square root of their number; 0 for
  // fewer than two rounds.
  double standardError() const;
  Tally& operator+=(const Tally& other);
  bool operator==(const Tally&) const = default;
};

// Whether candidate a (with its tally and index) ranks before b: more
// points per round, then the lower index. Exact: compares points with
// rounds crossed, never rounded means.
// What a melee's survivor gets for a round with S survivors: points[S].
// Built from the candidate's rounds survived with S (index S) and losses.
Tally meleeTally(const std::vector<std::int64_t>& survivedWith, std::int64_t losses,
                 const std::vector<std::int64_t>& points);

bool ranksBefore(const Tally& a, std::uint64_t indexA, const Tally& b, std::uint64_t indexB);
