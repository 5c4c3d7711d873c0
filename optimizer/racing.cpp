/*
 * Plans how many candidates play how many rounds in each stage, and scores what they played.
 * tuningPlan takes the stages of racingPlan and may add a validation stage. Tallies from duels or
 * from meleeTally are joined by operator+= and ordered by ranksBefore; their melee flag decides
 * whether points come from wins and ties or from the stored battle points.
 */
#include "racing.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

std::vector<Stage> racingPlan(std::uint64_t candidates, std::int32_t rounds) {
  const auto total = static_cast<std::uint64_t>(rounds);
  std::uint64_t divisor = 1;  // kKeepOneIn to the power of the halvings
  std::vector<std::uint64_t> counts{candidates};
  // Divides the candidates by three per step while the first stage keeps enough rounds. With 1000
  // candidates and 250 rounds the counts become 1000, 334, 112 and 38; a further step would start
  // at ceil(250 / 81) = 4 rounds, below kMinStageRounds, so the divisor stays at 27.
  while (counts.back() > kGridLimit &&
         ceilDiv(total, divisor * kKeepOneIn) >= static_cast<std::uint64_t>(kMinStageRounds)) {
    counts.push_back(ceilDiv(counts.back(), kKeepOneIn));
    divisor *= kKeepOneIn;
  }
  std::vector<Stage> stages;
  for (const std::uint64_t count : counts) {
    // The divisor runs back down to 1, so the rounds rise to the full number: 10, 28, 84 and 250
    // in the example above. The last division leaves 0, which is not used again.
    stages.push_back({count, static_cast<std::int32_t>(ceilDiv(total, divisor))});
    divisor /= kKeepOneIn;
  }
  return stages;
}

std::vector<Stage> tuningPlan(std::uint64_t candidates, std::int32_t rounds, std::uint64_t validated) {
  std::vector<Stage> stages = racingPlan(candidates, rounds);
  if (validated > 0) {
    stages.push_back({std::min(validated, stages.back().candidates), rounds});
  }
  return stages;
}

double Tally::mean() const {
  return rounds() == 0 ? 0.0 : static_cast<double>(points()) / static_cast<double>(rounds());
}

double Tally::standardError() const {
  const double n = static_cast<double>(rounds());
  if (n < 2) {
    return 0.0;
  }
  const double m = mean();
  if (melee) {
    // The squared deviations are the sum of squares less n times the squared mean; rounding can
    // push that just below 0, where the square root would give NaN.
    const double spread = std::max(0.0, static_cast<double>(meleeSquares) - n * m * m);
    return std::sqrt(spread / (n - 1)) / std::sqrt(n);
  }
  const double squares = static_cast<double>(wins) * (3 - m) * (3 - m) +
                         static_cast<double>(ties) * (1 - m) * (1 - m) + static_cast<double>(losses) * m * m;
  return std::sqrt(squares / (n - 1)) / std::sqrt(n);
}

Tally& Tally::operator+=(const Tally& other) {
  wins += other.wins;
  losses += other.losses;
  ties += other.ties;
  melee = melee || other.melee;
  meleePoints += other.meleePoints;
  meleeSquares += other.meleeSquares;
  return *this;
}

Tally meleeTally(const std::vector<std::int64_t>& survivedWith, std::int64_t losses,
                 const std::vector<std::int64_t>& points) {
  Tally tally;
  tally.melee = true;
  tally.losses = static_cast<std::uint64_t>(losses);
  // Index 0 is left out: rounds the candidate did not survive come in through losses.
  for (std::size_t s = 1; s < survivedWith.size(); ++s) {
    const auto rounds = static_cast<std::uint64_t>(survivedWith[s]);
    (s == 1 ? tally.wins : tally.ties) += rounds;
    const std::int64_t each = points[s];
    tally.meleePoints += survivedWith[s] * each;
    tally.meleeSquares += rounds * static_cast<std::uint64_t>(each * each);
  }
  return tally;
}

bool ranksBefore(const Tally& a, std::uint64_t indexA, const Tally& b, std::uint64_t indexB) {
  // A candidate plays at most 10^9 rounds (kMaxBench warriors of at most
  // 10^6 rounds), so its points stay below 3 * 10^9 and the products fit;
  // a melee's 10^6 rounds of at most kMostRoundPoints points either way fit
  // too.
  const std::int64_t left = a.points() * static_cast<std::int64_t>(b.rounds());
  const std::int64_t right = b.points() * static_cast<std::int64_t>(a.rounds());
  if (left != right) {
    return left > right;
  }
  return indexA < indexB;
}
