/*
 * Collects what the store knows about one warrior or one submission into a single view struct, and
 * formats the scores and commands shown with it. gatherWarrior and gatherSubmission look the
 * warrior up in the current standings, then turn its pair rows into results seen from its own
 * side. For a warrior that is not a resident, pushedOffAtOnce rebuilds a score from history and
 * pairs, and battleScoreOf replaces that score where the store has a battle for the submission.
 * The views point to the caller's HillConfig, which must outlive them.
 */
#include "hill_views.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "hill_settings.h"
#include "rules.h"
#include "warrior.h"

namespace {

// The warrior's score and rank when it was pushed off at once, from its
// history and its pairs (every one of them played as the challenger).
std::optional<PushedOffAtOnce> pushedOffAtOnce(std::int64_t warrior, const std::vector<HistoryRow>& history,
                                               const std::vector<PairRow>& pairs) {
  std::optional<std::int64_t> rank;
  bool atOnce = false;
  for (const HistoryRow& row : history) {
    if (row.warrior == warrior && row.event == "entered") {
      rank = row.newRank;
    }
    // A "pushed off" row without an old rank marks a warrior that left in its own evaluation; one
    // that had been a resident has a rank there and does not count.
    atOnce = atOnce || (row.warrior == warrior && row.event == "pushed off" && !row.oldRank);
  }
  if (!atOnce || !rank) {
    return std::nullopt;
  }
  PushedOffAtOnce result;
  result.rank = static_cast<std::uint32_t>(*rank);
  for (const PairRow& pair : pairs) {
    // Pairs where the warrior stands second come from later challengers and are left out. With 3 a
    // win and 1 a tie, 40 wins and 10 ties in 100 outcomes add 130 points and 100 rounds.
    if (pair.first == warrior) {
      result.score.points += static_cast<std::uint64_t>(rules::kWinScore) * pair.firstWins +
                             static_cast<std::uint64_t>(rules::kDrawScore) * pair.ties;
      result.score.rounds += pair.outcomes.size();
    }
  }
  return result;
}

// On a hill of battles of many warriors, its score is its points in the
// battle of its submission.
void battleScoreOf(HillStore& store, std::int64_t submission, std::int64_t warrior,
                   std::optional<PushedOffAtOnce>& off) {
  if (!off) {
    return;
  }
  // Without a stored battle the score summed from the pairs stays as it is.
  if (const std::optional<BattleScore> battle = store.battleScore(submission, warrior)) {
    off->score = {battle->points, battle->alone + battle->shared + battle->losses};
  }
}

}  // namespace

bool playsBattles(const HillConfig& config) {
  // A hill name that findHill does not know counts as a hill of duels.
  const std::optional<HillSettings> settings = findHill(config.hill);
  return settings && settings->ruleSet == RuleSet::multiWarrior;
}

Score scoreOf(const StandingRow& row) { return {row.score, row.wins + row.losses + row.ties}; }

bool sameChange(const HistoryRow& a, const HistoryRow& b) { return a.submission == b.submission && a.at == b.at; }

// Rows of one change must be adjacent, since a change is counted wherever a row differs from the
// one before it. With count 2 and rows A A B C C, the third change starts at index 3 and the
// result is A A B. A count of 0 gives no rows.
std::vector<HistoryRow> firstChanges(std::vector<HistoryRow> rows, std::size_t count) {
  std::size_t changes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || !sameChange(rows[i], rows[i - 1])) {
      if (++changes > count) {
        rows.resize(i);
        break;
      }
    }
  }
  return rows;
}

// 130 points in 80 rounds are 162.5 per 100, so two decimals give "162.50"; a score without rounds
// gives "0.00".
std::string per100Text(const Score& score, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, score.per100Rounds());
  return text;
}

std::string sourceFileName(std::int64_t warrior) {
  return "warrior-" + std::to_string(warrior) + std::string(kSourceFileSuffix);
}

// The arithmetic and the seed are written out, so the command does not lean on the tool's
// defaults. The first warrior's file must stay first, because the pair's order is the order of the
// match.
std::string zuntourCommand(const HillConfig& config, const PairRow& pair) {
  return "Zuntour --hill " + config.hill + (config.hillArithmetic ? " --hill-arithmetic" : " --c-arithmetic") + " --seed " +
         std::to_string(config.seed) + " --rounds " + std::to_string(pair.outcomes.size()) + " " +
         sourceFileName(pair.first) + " " + sourceFileName(pair.second);
}

std::string zunwatchCommand(const HillConfig& config, const PairRow& pair, std::int32_t round) {
  return "Zunwatch --hill " + config.hill + (config.hillArithmetic ? " --hill-arithmetic" : " --c-arithmetic") + " --seed " +
         std::to_string(config.seed) + " --round " + std::to_string(round) + " " + sourceFileName(pair.first) + " " +
         sourceFileName(pair.second) + " -o round-" + std::to_string(round) + ".html";
}

std::optional<WarriorView> gatherWarrior(HillStore& store, const HillConfig& config, std::int64_t id) {
  std::optional<WarriorRow> warrior = store.warrior(id);
  if (!warrior) {
    return std::nullopt;
  }
  WarriorView view;
  view.config = &config;
  view.warrior = std::move(*warrior);
  // The ranks of all residents serve twice: for this warrior's own rank and, below, to tell which
  // opponents are still on the hill.
  std::map<std::int64_t, std::uint32_t> ranks;
  for (const StandingView& row : store.standings()) {
    ranks[row.row.warrior] = row.row.rank;
    if (row.row.warrior == id) {
      view.standing = row.row;
    }
  }
  if (const auto rank = ranks.find(id); rank != ranks.end()) {
    view.rank = rank->second;
  }
  std::vector<PairRow> pairs = store.pairsOf(id);
  view.history = store.historyOf(id);
  if (!view.warrior.resident) {
    view.pushedOffAtOnce = pushedOffAtOnce(id, view.history, pairs);
    battleScoreOf(store, view.warrior.submission, id, view.pushedOffAtOnce);
  }
  for (PairRow& pair : pairs) {
    OpponentResult result;
    const bool first = pair.first == id;
    result.program = first ? 1 : 2;
    result.opponent = first ? pair.second : pair.first;
    result.opponentName = first ? pair.secondName : pair.firstName;
    result.opponentResident = ranks.contains(result.opponent);
    result.wins = first ? pair.firstWins : pair.secondWins;
    result.losses = first ? pair.secondWins : pair.firstWins;
    result.ties = pair.ties;
    // The move comes last because the lines above still read the pair's names and counts.
    result.pair = std::move(pair);
    view.results.push_back(std::move(result));
  }
  // The stable sort moves residents to the front and keeps the store's order within both groups.
  std::stable_sort(view.results.begin(), view.results.end(), [](const OpponentResult& a, const OpponentResult& b) {
    return a.opponentResident > b.opponentResident;
  });
  view.scores = store.scoresOf(id);
  return view;
}

SubmissionView gatherSubmission(HillStore& store, const HillConfig& config, const SubmissionRow& submission,
                                std::int64_t evaluating) {
  SubmissionView view;
  view.config = &config;
  view.submission = submission;
  // The view's copy drops the source text; the caller's row keeps it.
  view.submission.source.clear();
  view.warnings = submission.warnings;
  view.evaluating = submission.id == evaluating;
  if (submission.state == "waiting") {
    // With nothing waiting ahead the position is 1.
    view.position = store.waitingBefore(submission.id) + 1;
  }
  if (submission.warrior) {
    for (const StandingView& row : store.standings()) {
      if (row.row.warrior == *submission.warrior) {
        view.rank = row.row.rank;
        view.score = scoreOf(row.row);
      }
    }
    std::vector<PairRow> pairs = store.pairsOf(*submission.warrior);
    view.changes = store.historyOfSubmission(submission.id);
    // The rank is the present one, so a warrior that entered and was displaced later also gets
    // here. pushedOffAtOnce then returns nothing, as this submission's own changes hold no such
    // event for it.
    if (!view.rank) {
      view.pushedOffAtOnce = pushedOffAtOnce(*submission.warrior, view.changes, pairs);
      battleScoreOf(store, submission.id, *submission.warrior, view.pushedOffAtOnce);
    }
    // The matches it played as the challenger, Program #1 of each.
    for (PairRow& pair : pairs) {
      if (pair.first == *submission.warrior) {
        OpponentResult result;
        result.opponent = pair.second;
        result.opponentName = pair.secondName;
        result.wins = pair.firstWins;
        result.losses = pair.secondWins;
        result.ties = pair.ties;
        result.pair = std::move(pair);
        view.results.push_back(std::move(result));
      }
    }
  }
  return view;
}
