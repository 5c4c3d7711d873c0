#pragma once

// The table of a hill: each warrior's score is rules::kWinScore (3) per win
// and rules::kDrawScore (1) per tie over its matches with the other
// residents; the best score ranks first, and of equal scores the warrior
// that entered first (the smaller id) ranks higher.

#include <cstdint>
#include <optional>
#include <vector>

// One pair's match: `first` was Program #1 (the later of the two to enter).
struct PairScore {
  std::int64_t first = 0;
  std::int64_t second = 0;
  std::uint64_t firstWins = 0;
  std::uint64_t secondWins = 0;
  std::uint64_t ties = 0;
};

struct StandingRow {
  std::int64_t warrior = 0;
  std::uint32_t rank = 0;  // from 1, every rank once
  std::uint64_t score = 0;
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t ties = 0;
};

// The ranked table of `warriors`, counting only the pairs between two of
// them.
std::vector<StandingRow> rankWarriors(const std::vector<std::int64_t>& warriors, const std::vector<PairScore>& pairs);

// The hill after a warrior entered: `warriors` are the residents and the
// new one. While they are more than `size`, the last is pushed off and the
// others are ranked again without its pairs.
struct SettledHill {
  std::vector<StandingRow> standings;
  std::vector<StandingRow> pushedOff;  // in the order they left, each with its rank when it left
};
SettledHill settleHill(const std::vector<std::int64_t>& warriors, const std::vector<PairScore>& pairs,
                       std::uint32_t size);

// A warrior's part in a battle of many warriors: its points, the rounds it
// survived alone, those it survived with others, and those it died in.
struct BattleScore {
  std::int64_t warrior = 0;
  std::uint64_t points = 0;
  std::uint64_t alone = 0;
  std::uint64_t shared = 0;
  std::uint64_t losses = 0;
};

// The hill after a battle of all its warriors: ranked by the battle's
// points (of equal points the warrior that entered first ranks higher);
// while they are more than `size`, the last leaves, and the others keep
// their points and ranks.
SettledHill settleBattle(const std::vector<BattleScore>& battle, std::uint32_t size);
