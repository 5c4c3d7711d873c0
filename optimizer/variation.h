#pragma once

// What Zunopt varies: --vary NAME=LO..HI[/STEP], one range per name, and the
// grid of every combination of their values, the candidates.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

struct Variation {
  std::string name;
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::int64_t step = 1;

  // The values LO, LO + STEP, ... up to HI.
  std::uint64_t count() const { return static_cast<std::uint64_t>((high - low) / step) + 1; }
  bool operator==(const Variation&) const = default;
};

// The most candidates of one run: each one played is kept in the results.
constexpr std::uint64_t kMaxCandidates = 10'000'000;

// Reads "NAME=LO..HI" or "NAME=LO..HI/STEP": NAME an identifier, LO <= HI
// and STEP >= 1 whole numbers of at most 18 digits. A failure's line says
// what is wrong, without the option's name.
Result<Variation> parseVariation(std::string_view text);

// The candidates: every combination of the variations' values, numbered
// from 0 with the last variation changing fastest.
class Grid {
 public:
  explicit Grid(std::vector<Variation> variations) : variations_(std::move(variations)) {}

  const std::vector<Variation>& variations() const { return variations_; }
  // Saturates at kMaxCandidates + 1.
  std::uint64_t size() const;
  // The values of candidate `index` (below size()), one per variation.
  std::vector<std::int64_t> values(std::uint64_t index) const;

 private:
  std::vector<Variation> variations_;
};
