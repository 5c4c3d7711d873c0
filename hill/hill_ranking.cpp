/*
 * Builds ranked tables from match or battle results and trims them to the hill's size. For pair
 * matches, the table is computed anew after each departure, because the points won against the
 * leaver go too; a battle's points are fixed, so one sort is enough. Both sorts order by score and
 * then by id.
 */
#include "hill_ranking.h"

#include <algorithm>
#include <unordered_map>

#include "rules.h"

std::vector<StandingRow> rankWarriors(const std::vector<std::int64_t>& warriors, const std::vector<PairScore>& pairs) {
  std::unordered_map<std::int64_t, StandingRow> rows;
  for (std::int64_t warrior : warriors) {
    // Gives a warrior without matches a row of zeros; a repeated id still gets one row.
    rows[warrior].warrior = warrior;
  }
  for (const PairScore& pair : pairs) {
    const auto first = rows.find(pair.first);
    const auto second = rows.find(pair.second);
    // This skip is what drops a departed warrior's pairs when settleHill ranks again.
    if (first == rows.end() || second == rows.end() || pair.first == pair.second) {
      continue;
    }
    first->second.wins += pair.firstWins;
    first->second.losses += pair.secondWins;
    first->second.ties += pair.ties;
    second->second.wins += pair.secondWins;
    second->second.losses += pair.firstWins;
    second->second.ties += pair.ties;
  }
  std::vector<StandingRow> table;
  for (auto& [id, row] : rows) {
    // Two wins and a tie give 3 * 2 + 1 = 7.
    row.score = static_cast<std::uint64_t>(rules::kWinScore) * row.wins +
                static_cast<std::uint64_t>(rules::kDrawScore) * row.ties;
    table.push_back(row);
  }
  std::sort(table.begin(), table.end(), [](const StandingRow& a, const StandingRow& b) {
    return a.score != b.score ? a.score > b.score : a.warrior < b.warrior;
  });
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i].rank = static_cast<std::uint32_t>(i + 1);
  }
  return table;
}

SettledHill settleHill(const std::vector<std::int64_t>& warriors, const std::vector<PairScore>& pairs,
                       std::uint32_t size) {
  SettledHill hill;
  std::vector<std::int64_t> staying = warriors;
  hill.standings = rankWarriors(staying, pairs);
  while (hill.standings.size() > size) {
    // Copied, because `standings` is replaced below. Ranking again can reorder those who stay: if
    // 1 has 6 points, all from 3, and 2 has 3 points from 1, then 2 leads once 3 is gone.
    const StandingRow last = hill.standings.back();
    hill.pushedOff.push_back(last);
    std::erase(staying, last.warrior);
    hill.standings = rankWarriors(staying, pairs);
  }
  return hill;
}

SettledHill settleBattle(const std::vector<BattleScore>& battle, std::uint32_t size) {
  SettledHill hill;
  for (const BattleScore& score : battle) {
    // Rounds survived alone count as wins and shared ones as ties, but the score is the battle's
    // points, not computed from them.
    hill.standings.push_back({score.warrior, 0, score.points, score.alone, score.losses, score.shared});
  }
  std::sort(hill.standings.begin(), hill.standings.end(), [](const StandingRow& a, const StandingRow& b) {
    return a.score != b.score ? a.score > b.score : a.warrior < b.warrior;
  });
  for (std::size_t i = 0; i < hill.standings.size(); ++i) {
    hill.standings[i].rank = static_cast<std::uint32_t>(i + 1);
  }
  while (hill.standings.size() > size) {
    hill.pushedOff.push_back(hill.standings.back());
    hill.standings.pop_back();
  }
  return hill;
}
