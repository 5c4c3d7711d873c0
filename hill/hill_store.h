#pragma once

// The hill's one database file: its settings, authors, submissions, the
// warriors that entered, every pair's match with each round's outcome, the
// table, the history and the replay pages made so far. Each object holds
// its own connection; a server opens one per thread. Every change that an
// evaluation makes is written in one transaction.

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "hill_config.h"
#include "hill_ranking.h"

// What to do about a damaged database, after the line that says so.
inline constexpr const char* kRestoreAdvice =
    "Restore the last good copy (made by Zunhill backup) in its place; the README says how.";

// The time now, as "YYYY-MM-DDTHH:MM:SSZ" (UTC).
std::string timeNow();

struct SubmissionRow {
  std::int64_t id = 0;
  std::string author;
  std::string name;
  std::string source;
  std::string state;  // waiting, evaluated or rejected
  std::string submitted;
  std::string finished;  // empty while waiting
  std::string message;   // why it was rejected
  std::optional<std::int64_t> warrior;
  std::vector<std::string> warnings;  // the assembler's, when it arrived
};

struct WarriorRow {
  std::int64_t id = 0;
  std::int64_t submission = 0;
  std::int64_t authorId = 0;
  std::string author;
  std::string name;
  std::string source;
  std::string hash;  // hashText of its contents
  std::string entered;
  std::string left;  // empty while it is a resident
  bool resident = false;
  std::uint64_t age = 0;  // submissions evaluated since it entered
};

struct PairRow {
  std::int64_t id = 0;
  std::int64_t first = 0;  // Program #1: the later to enter
  std::int64_t second = 0;
  std::string firstName;
  std::string secondName;
  std::int32_t s = 0;  // the match's first random value
  std::uint64_t firstWins = 0;
  std::uint64_t secondWins = 0;
  std::uint64_t ties = 0;
  std::string outcomes;  // one letter per round: '1' Program #1 won, '2' Program #2 won, '=' a tie
};

struct HistoryRow {
  std::int64_t warrior = 0;
  std::string name;
  std::int64_t submission = 0;  // 0 for an operator's removal and the rank moves it made
  std::string at;
  std::string event;  // entered, rank, pushed off, replaced, removed
  std::optional<std::int64_t> oldRank;
  std::optional<std::int64_t> newRank;
};

// A warrior's place in the table after one evaluation.
struct ScoreRow {
  std::int64_t submission = 0;
  std::string at;
  std::int64_t rank = 0;
  std::uint64_t score = 0;
};

// A resident that an operator removed.
struct Removal {
  WarriorRow warrior;
  std::uint32_t rank = 0;       // its rank until then
  std::uint32_t residents = 0;  // the residents after it left
};

struct StandingView {
  StandingRow row;
  std::string name;
  std::string author;
  std::uint64_t age = 0;
};

// A submission to be queued: checked already, but not yet its author's token.
struct QueueRequest {
  std::string author;
  std::string name;
  std::string source;
  std::optional<std::string> token;
  std::uint32_t queueLength = 0;  // the most waiting at once
  std::vector<std::string> warnings;
  bool byOperator = false;  // imported by the hill's operator: no author's token is asked
};

struct Queued {
  enum class Fault { None, WrongToken, QueueFull } fault = Fault::None;
  std::int64_t submission = 0;
  std::int64_t position = 0;  // 1: the next to be evaluated
  std::optional<std::string> newToken;  // the author's token, on its first submission
};

// One pair that a new warrior played, as Program #1, against a resident.
struct PlayedPair {
  std::int64_t resident = 0;
  std::int32_t s = 0;
  std::uint64_t newWins = 0;
  std::uint64_t residentWins = 0;
  std::uint64_t ties = 0;
  std::string outcomes;
  // For a pair whose replays need the rounds before them (a warrior with an
  // STP): the match's state before some rounds, by round.
  std::vector<std::pair<std::int32_t, std::string>> checkpoints;
};

struct EvaluationRecord {
  std::int64_t submission = 0;
  std::string at;
  std::string hash;
  std::optional<std::int64_t> replaces;  // the author's resident of the same name
  std::vector<PlayedPair> pairs;
  // On a hill of battles of many warriors, in place of pairs: the battle's
  // result for each of its warriors, the newcomer's warrior id 0.
  std::optional<std::vector<BattleScore>> battle;
};

struct EvaluationResult {
  std::int64_t warrior = 0;
  std::optional<std::uint32_t> rank;  // none when it was pushed off at once
  std::uint32_t residents = 0;
};

class HillStore {
 public:
  // Creates the database of a new hill at `path`; refuses a path that
  // exists. The file appears whole or not at all.
  static Result<std::unique_ptr<HillStore>> create(const std::string& path, const HillConfig& config);
  // Opens an existing hill's database.
  static Result<std::unique_ptr<HillStore>> open(const std::string& path);

  HillStore(const HillStore&) = delete;
  HillStore& operator=(const HillStore&) = delete;

  const HillConfig& config() const { return config_; }

  // The calls below throw SQLite::Exception when the database fails.

  // Queues a submission: the author's token is checked (or made, for an
  // author's first submission) and the queue's length, in one transaction.
  Queued enqueue(const QueueRequest& request);

  std::optional<SubmissionRow> nextWaiting();
  std::optional<SubmissionRow> submission(std::int64_t id);
  std::vector<SubmissionRow> waiting();  // oldest first, without their sources
  std::int64_t waitingBefore(std::int64_t id);  // waiting submissions queued before it

  // The residents, best first.
  std::vector<WarriorRow> residents();
  std::optional<WarriorRow> warrior(std::int64_t id);

  // Writes a warrior's entry: the warrior, its pairs, the new table, the
  // history and the submission's state, in one transaction.
  EvaluationResult commitEvaluation(const EvaluationRecord& record);
  void reject(std::int64_t submission, const std::string& message);
  // A warrior's part in the battle that a submission played, on a hill of
  // battles of many warriors.
  std::optional<BattleScore> battleScore(std::int64_t submission, std::int64_t warrior);

  std::vector<StandingView> standings();
  std::uint64_t evaluatedCount();
  // Every pair of the warrior, with residents and former residents.
  std::vector<PairRow> pairsOf(std::int64_t warrior);
  std::optional<PairRow> pair(std::int64_t id);
  std::vector<HistoryRow> historyOf(std::int64_t warrior);
  std::vector<HistoryRow> recentHistory(int limit, std::int64_t skip = 0);  // newest first
  std::int64_t historyLength();
  // The warrior's rank and score after each evaluation while it stayed, oldest first.
  std::vector<ScoreRow> scoresOf(std::int64_t warrior);
  // What one submission's evaluation changed.
  std::vector<HistoryRow> historyOfSubmission(std::int64_t submission);

  // Replay pages are a cache: keeping one evicts the oldest pages until all
  // kept fit in `limitBytes` (a page larger than that is not kept).
  std::optional<std::string> replayPage(std::int64_t pair, std::int32_t round);
  void keepReplayPage(std::int64_t pair, std::int32_t round, const std::string& page, std::uint64_t limitBytes);
  std::uint64_t replayBytes();
  // The last checkpoint of the pair's match kept before or at the round:
  // its round and state.
  std::optional<std::pair<std::int32_t, std::string>> checkpointBefore(std::int64_t pair, std::int32_t round);

  // What SQLite's quick check finds wrong in the database file: nothing for
  // a sound one.
  std::vector<std::string> damage();
  // Copies the database, while it may be in use, to `destination` (which is
  // replaced whole, once the copy is complete): the destination, or why
  // there is no copy.
  Result<std::string> backup(const std::string& destination);
  // Takes a resident off the hill, as its operator asks, and ranks the
  // others again; nothing when the warrior is no resident.
  std::optional<Removal> removeResident(std::int64_t warrior);

  // Gives an author a new token, which replaces the old one; nothing when
  // no such author has submitted.
  std::optional<std::string> replaceToken(const std::string& author);

 private:
  HillStore(std::unique_ptr<SQLite::Database> db, HillConfig config);
  static Result<std::unique_ptr<HillStore>> connect(const std::string& path);

  std::vector<PairScore> pairsAmong();
  std::vector<std::int64_t> residentIds();

  std::unique_ptr<SQLite::Database> db_;
  HillConfig config_;
};
