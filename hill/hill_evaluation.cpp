/*
 * Takes the oldest waiting submission, plays it against the residents and commits the outcome to
 * the store. evaluateNext assembles the source and rejects it on errors; then the rule set decides
 * between one battle of all warriors, in playBattle, and a match with each resident, whose rounds
 * OutcomeCollector gathers. Both ways fill an EvaluationRecord and write it with a single
 * commitEvaluation at the end, so a stop seen after play or an exception before it leaves the
 * record unwritten.
 */
#include "hill_evaluation.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "hill_replay.h"
#include "hill_submission.h"
#include "melee_run.h"
#include "runner.h"
#include "score_formula.h"

namespace {

// Collects each round's outcome, in order, by pair.
class OutcomeCollector : public RunObserver {
 public:
  // `checkpointed` tells, by pair, whose checkpoints are kept.
  OutcomeCollector(std::vector<bool> checkpointed, const std::atomic<bool>* stop)
      : outcomes_(checkpointed.size()),
        checkpoints_(checkpointed.size()),
        checkpointed_(std::move(checkpointed)),
        stop_(stop) {}

  // Appends one letter a round, so a round's place in the string is its number as long as a pair's
  // rounds arrive from 0 on and in order. The result turns false once stop is set.
  bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
    for (const RoundRecord& record : rounds) {
      outcomes_[pairIndex] += outcomeLetter(static_cast<int>(record.result.outcome));
      // The checkpoint interval is one setting for the whole run, so a pair that needs no
      // checkpoints can be handed some too; the flag drops them.
      if (record.checkpoint && checkpointed_[pairIndex]) {
        checkpoints_[pairIndex].emplace_back(record.round, encodeCheckpoint(*record.checkpoint));
      }
    }
    return !stopped();
  }

  std::vector<std::pair<std::int32_t, std::string>>& checkpoints(std::size_t pairIndex) {
    return checkpoints_[pairIndex];
  }

  // A null stop_ means that the evaluation cannot be interrupted.
  bool stopped() const { return stop_ != nullptr && stop_->load(); }

  std::string& outcomes(std::size_t pairIndex) { return outcomes_[pairIndex]; }

 private:
  // Members are initialized in this order: the first two take their size from the constructor's
  // checkpointed argument, so they have to stay above checkpointed_, which moves it away.
  std::vector<std::string> outcomes_;
  std::vector<std::vector<std::pair<std::int32_t, std::string>>> checkpoints_;
  std::vector<bool> checkpointed_;
  const std::atomic<bool>* stop_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// A hill of battles of many warriors: the newcomer and the residents, best
// first, in one battle for the hill's rounds, its first random value
// derived from the hill's seed and their hashes in that order as Zuntour
// --melee derives it; WARRIORS is the battle's size. Nothing, and nothing
// written, when `stop` became true during the battle.
std::optional<EvaluationResult> playBattle(HillStore& store, const SubmissionRow& submission,
                                           const PlaySettings& hillRules, unsigned threads, EvaluationRecord& record,
                                           std::uint32_t& played, const std::atomic<bool>* stop) {
  // Points into rows below, which therefore must stay alive and unchanged until the residents are
  // loaded.
  std::vector<const WarriorRow*> residents;
  const std::vector<WarriorRow> rows = store.residents();
  for (const WarriorRow& resident : rows) {
    // A resident with the same author and name is the one that the newcomer replaces, so it is
    // left out of the battle.
    if (resident.author == submission.author && resident.name == submission.name) {
      record.replaces = resident.id;
    } else {
      residents.push_back(&resident);
    }
  }
  // Residents that play plus the newcomer: with 20 residents of which one is replaced, 19 + 1 =
  // 20.
  const auto size = static_cast<std::uint32_t>(residents.size() + 1);
  PlaySettings rules = hillRules;
  // Has to be in place before the first load, since the lambda assembles with these rules. They
  // are a copy, so the size does not leak into the caller's settings.
  rules.values.insert(rules.values.begin(), Definition{"WARRIORS", size});
  std::vector<Warrior> warriors;
  // Runs parallel to warriors; 0 marks the newcomer, which is loaded first.
  std::vector<std::int64_t> ids{0};
  const auto load = [&](const std::string& label, const std::string& source, const std::string& who) {
    WarriorLoad loaded = loadSourceText(label, source, rules);
    if (!loaded.errors.empty()) {
      throw std::runtime_error(who + " no longer loads: " + loaded.errors.front());
    }
    warriors.push_back(std::move(loaded.warriors.front()));
  };
  // The submission is assembled again although evaluateNext has done so, because its code may
  // depend on WARRIORS.
  load(kSubmissionLabel, submission.source, "submission " + std::to_string(submission.id));
  for (const WarriorRow* resident : residents) {
    load(resident->name, resident->source, "resident " + std::to_string(resident->id));
    ids.push_back(resident->id);
  }
  record.hash = hashText(warriors.front().hash);
  std::variant<ScoreTable, std::string> points = scoreTable(kDefaultScoreFormula, size);
  if (const std::string* problem = std::get_if<std::string>(&points)) {
    throw std::runtime_error(*problem);
  }
  MeleePlan plan;
  plan.settings = rules.settings;
  plan.points = std::get<ScoreTable>(points).points;
  plan.rounds = store.config().rounds;
  plan.seed = store.config().seed;
  plan.threads = std::max(1u, threads);
  plan.stop = stop;
  std::vector<std::uint32_t> all(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    all[i] = i;
  }
  Result<std::vector<MeleeBattle>> battles = playMelees(warriors, {all}, plan);
  if (!battles.ok()) {
    throw std::runtime_error(joined(battles.failure().lines));
  }
  // Tested before the tallies are read, so that an interrupted battle is not scored.
  if (plan.stopped()) {
    return std::nullopt;
  }
  const MeleeBattle& battle = battles.value().front();
  std::vector<BattleScore> scores;
  for (std::uint32_t i = 0; i < size; ++i) {
    const MeleeTally& tally = battle.tallies[i];
    BattleScore score{ids[i], static_cast<std::uint64_t>(tally.points), 0, 0, static_cast<std::uint64_t>(tally.losses)};
    // Index s stands for s survivors, and index 0 is skipped. With survivedWith {0, 3, 2, 1},
    // alone becomes 3 and shared 2 + 1 = 3.
    for (std::size_t s = 1; s < tally.survivedWith.size(); ++s) {
      (s == 1 ? score.alone : score.shared) += static_cast<std::uint64_t>(tally.survivedWith[s]);
    }
    scores.push_back(score);
  }
  record.battle = std::move(scores);
  record.at = timeNow();
  played = size - 1;
  return store.commitEvaluation(record);
}

}  // namespace

// Draw leaves the switch instead of returning, so a value outside the enumeration also gives '='.
char outcomeLetter(int outcome) {
  switch (static_cast<Outcome>(outcome)) {
    case Outcome::FirstWins:
      return '1';
    case Outcome::SecondWins:
      return '2';
    case Outcome::Draw:
      break;
  }
  return '=';
}

std::optional<EvaluationReport> evaluateNext(HillStore& store, const PlaySettings& rules, unsigned threads,
                                             const std::function<void(const SubmissionRow&)>& starting,
                                             const std::atomic<bool>* stop) {
  std::optional<SubmissionRow> next = store.nextWaiting();
  if (!next) {
    return std::nullopt;
  }
  EvaluationReport report;
  report.submission = std::move(*next);
  // Refers to the copy in the report, as next has been moved from.
  const SubmissionRow& submission = report.submission;
  if (starting) {
    starting(submission);
  }
  WarriorLoad load = loadSourceText(kSubmissionLabel, submission.source, rules);
  // Errors in the submitted source are a normal result, stored as a rejection; a resident that
  // fails to load throws instead.
  if (!load.errors.empty()) {
    report.rejected = true;
    report.message = joined(load.errors);
    store.reject(submission.id, report.message);
    return report;
  }
  EvaluationRecord record;
  record.submission = submission.id;
  if (rules.settings.ruleSet == RuleSet::multiWarrior) {
    std::optional<EvaluationResult> result = playBattle(store, submission, rules, threads, record, report.pairs, stop);
    if (!result) {
      return std::nullopt;
    }
    report.result = std::move(*result);
    return report;
  }
  // The newcomer takes index 0, so the resident at warriors[i] has its id at residentIds[i - 1]
  // and its match at pair i - 1.
  std::vector<Warrior> warriors{std::move(load.warriors.front())};
  record.hash = hashText(warriors.front().hash);
  std::vector<std::int64_t> residentIds;
  for (const WarriorRow& resident : store.residents()) {
    if (resident.author == submission.author && resident.name == submission.name) {
      record.replaces = resident.id;
      continue;
    }
    WarriorLoad residentLoad = loadSourceText(resident.name, resident.source, rules);
    if (!residentLoad.errors.empty()) {
      throw std::runtime_error("resident " + std::to_string(resident.id) + " no longer loads: " +
                               residentLoad.errors.front());
    }
    warriors.push_back(std::move(residentLoad.warriors.front()));
    residentIds.push_back(resident.id);
  }
  std::vector<Pair> pairs;
  // A pair with an STP replays its rounds from the last checkpoint before
  // them, which the evaluation keeps; others start any round directly.
  std::vector<bool> checkpointed;
  // Three residents give the pairs {0, 1}, {0, 2} and {0, 3}; an empty hill gives none, and the
  // record is still committed.
  for (std::size_t i = 1; i < warriors.size(); ++i) {
    pairs.push_back({0, static_cast<std::uint32_t>(i)});
    checkpointed.push_back(rules.settings.pSpaceSize > 0 &&
                           (storesPSpace(warriors.front()) || storesPSpace(warriors[i])));
  }
  // Worked out here because checkpointed is moved into the collector before the matches start.
  const bool anyCheckpoint = std::find(checkpointed.begin(), checkpointed.end(), true) != checkpointed.end();
  MatchPlan plan;
  plan.seed = store.config().seed;
  plan.rounds = store.config().rounds;
  plan.coreSize = rules.settings.coreSize;
  plan.hill = rules.settings;
  plan.threads = std::max(1u, threads);
  plan.stop = stop;
  plan.checkpointEvery = anyCheckpoint ? kCheckpointEvery : 0;
  OutcomeCollector collector(std::move(checkpointed), stop);
  Result<std::vector<PairResult>> played = playMatches(warriors, pairs, plan, collector);
  if (!played.ok()) {
    throw std::runtime_error(joined(played.failure().lines));
  }
  // A stop that comes after the last round but before this test discards the finished matches too,
  // and the submission is played again later.
  if (collector.stopped()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < played.value().size(); ++i) {
    const PairResult& result = played.value()[i];
    // Relies on results coming back in the order of pairs. The collector's strings are moved out,
    // so a pair can be taken from it once.
    record.pairs.push_back({residentIds[i], result.s, result.winsA, result.winsB, result.draws,
                            std::move(collector.outcomes(i)), std::move(collector.checkpoints(i))});
  }
  record.at = timeNow();
  report.pairs = static_cast<std::uint32_t>(pairs.size());
  report.result = store.commitEvaluation(record);
  return report;
}
