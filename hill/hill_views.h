#pragma once

// What the pages and the JSON of a hill show, gathered from the store by
// the server: one struct per page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hill_config.h"
#include "hill_store.h"

// A score: the table's points (3 a win, 1 a tie) and the rounds they were
// scored in; per 100 rounds, it is what the public hills report.
struct Score {
  std::uint64_t points = 0;
  std::uint64_t rounds = 0;
  double per100Rounds() const { return rounds == 0 ? 0.0 : 100.0 * static_cast<double>(points) / static_cast<double>(rounds); }
};

// Whether the hill plays battles of many warriors (94m, 94xm) rather than
// duels.
bool playsBattles(const HillConfig& config);

// What a hill of battles of many warriors says of them, on its pages and in
// its JSON.
inline constexpr const char* kBattleNote =
    "Each submission plays one battle of all the residents and the newcomer for the hill's rounds; a survivor of a "
    "round of W warriors with S survivors scores (W*W-1)/S, and the table holds the points of the last battle. "
    "Wins count the rounds survived alone, ties those survived with others. No replays are offered for a battle's "
    "rounds: Zuntour --melee and Zunwatch --melee play them again from the sources.";

// A standing's score.
Score scoreOf(const StandingRow& row);

// The score per 100 rounds with `decimals` decimals: one on the pages, as
// the public hills show it; two in the JSON and the tool's lines.
std::string per100Text(const Score& score, int decimals);

// A warrior that was pushed off as soon as it was evaluated: its score
// then and the rank it was counted at, one below the last resident.
struct PushedOffAtOnce {
  Score score;
  std::uint32_t rank = 0;
};

struct StandingsView {
  const HillConfig* config = nullptr;
  std::uint64_t evaluated = 0;
  std::vector<StandingView> standings;
  std::vector<SubmissionRow> waiting;
  std::vector<HistoryRow> recent;
};

// One pair as one warrior sees it.
struct OpponentResult {
  PairRow pair;
  std::int64_t opponent = 0;
  std::string opponentName;
  bool opponentResident = false;
  int program = 1;  // the warrior's place in the match: 1 or 2
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t ties = 0;
};

struct WarriorView {
  const HillConfig* config = nullptr;
  WarriorRow warrior;
  std::optional<std::uint32_t> rank;
  std::optional<StandingRow> standing;  // while on the hill
  std::vector<ScoreRow> scores;         // after each evaluation while it stayed
  std::vector<OpponentResult> results;  // residents first, then by pair
  std::vector<HistoryRow> history;
  std::optional<PushedOffAtOnce> pushedOffAtOnce;
};

// Whether two rows of the history belong to one change: one submission's
// evaluation, or one removal by the operator.
bool sameChange(const HistoryRow& a, const HistoryRow& b);
// The rows of the first `count` changes of `rows`.
std::vector<HistoryRow> firstChanges(std::vector<HistoryRow> rows, std::size_t count);

// The changes that the hill's page lists, newest first, and the rows read
// to find them.
inline constexpr std::size_t kLatestChanges = 10;
inline constexpr int kLatestRowsRead = 1000;

// Events on one page of the hill's history, newest first.
inline constexpr std::size_t kHistoryPerPage = 100;

// Pages of a list are numbered from 1 in their addresses (?page=N) as on
// the page; the first one's address has no number.
struct HistoryView {
  const HillConfig* config = nullptr;
  std::vector<HistoryRow> rows;
  std::size_t page = 0;  // from 0
  std::size_t pages = 1;
};

// Rounds on one page of a pair's rounds.
inline constexpr std::size_t kRoundsPerPage = 500;

struct PairView {
  const HillConfig* config = nullptr;
  PairRow pair;
  std::size_t page = 0;  // of kRoundsPerPage rounds, from 0 (?page=1 in its address)
};

struct SubmissionView {
  const HillConfig* config = nullptr;
  SubmissionRow submission;
  std::int64_t position = 0;  // while waiting: 1 for the next to be evaluated
  bool evaluating = false;    // being evaluated now
  std::optional<std::uint32_t> rank;  // when its warrior is a resident
  std::optional<Score> score;         // when its warrior is a resident
  std::optional<PushedOffAtOnce> pushedOffAtOnce;
  std::optional<std::string> token;   // shown once, on an author's first submission
  std::vector<std::string> warnings;
  std::vector<OpponentResult> results;  // once evaluated: its warrior's matches
  std::vector<HistoryRow> changes;      // once evaluated: the history it made
};

// The pages' views as the store has them now: a warrior's (nothing when
// there is no such warrior), and a submission's (`evaluating` is the
// submission being evaluated, or 0).
std::optional<WarriorView> gatherWarrior(HillStore& store, const HillConfig& config, std::int64_t id);
SubmissionView gatherSubmission(HillStore& store, const HillConfig& config, const SubmissionRow& submission,
                                std::int64_t evaluating);

// The file names and commands that reproduce a pair's match and replay a
// round of it with Zuntour and Zunwatch.
std::string sourceFileName(std::int64_t warrior);
std::string zuntourCommand(const HillConfig& config, const PairRow& pair);
std::string zunwatchCommand(const HillConfig& config, const PairRow& pair, std::int32_t round);
