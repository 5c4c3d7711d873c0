#include "hill_evaluation.h"

#include <stdexcept>

#include "hill_submission.h"
#include "runner.h"

namespace {

// Collects each round's outcome, in order, by pair.
class OutcomeCollector : public RunObserver {
 public:
  OutcomeCollector(std::size_t pairs, const std::atomic<bool>* stop) : outcomes_(pairs), stop_(stop) {}

  bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
    for (const RoundRecord& record : rounds) {
      outcomes_[pairIndex] += outcomeLetter(static_cast<int>(record.result.outcome));
    }
    return !stopped();
  }

  bool stopped() const { return stop_ != nullptr && stop_->load(); }

  std::string& outcomes(std::size_t pairIndex) { return outcomes_[pairIndex]; }

 private:
  std::vector<std::string> outcomes_;
  const std::atomic<bool>* stop_;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

}  // namespace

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

std::optional<EvaluationReport> evaluateNext(HillStore& store, const Rules94& rules, unsigned threads,
                                             const std::function<void(const SubmissionRow&)>& starting,
                                             const std::atomic<bool>* stop) {
  std::optional<SubmissionRow> next = store.nextWaiting();
  if (!next) {
    return std::nullopt;
  }
  EvaluationReport report;
  report.submission = std::move(*next);
  const SubmissionRow& submission = report.submission;
  if (starting) {
    starting(submission);
  }
  WarriorLoad load = loadSourceText(kSubmissionLabel, submission.source, rules);
  if (!load.errors.empty()) {
    report.rejected = true;
    report.message = joined(load.errors);
    store.reject(submission.id, report.message);
    return report;
  }
  std::vector<Warrior> warriors{std::move(load.warriors.front())};
  EvaluationRecord record;
  record.submission = submission.id;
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
  for (std::size_t i = 1; i < warriors.size(); ++i) {
    pairs.push_back({0, static_cast<std::uint32_t>(i)});
  }
  MatchPlan plan;
  plan.seed = store.config().seed;
  plan.rounds = store.config().rounds;
  plan.coreSize = rules.settings.coreSize;
  plan.hill = rules.settings;
  plan.threads = std::max(1u, threads);
  plan.stop = stop;
  OutcomeCollector collector(pairs.size(), stop);
  Result<std::vector<PairResult>> played = playMatches(warriors, pairs, plan, collector);
  if (!played.ok()) {
    throw std::runtime_error(joined(played.failure().lines));
  }
  if (collector.stopped()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < played.value().size(); ++i) {
    const PairResult& result = played.value()[i];
    record.pairs.push_back({residentIds[i], result.s, result.winsA, result.winsB, result.draws,
                            std::move(collector.outcomes(i))});
  }
  record.at = timeNow();
  report.pairs = static_cast<std::uint32_t>(pairs.size());
  report.result = store.commitEvaluation(record);
  return report;
}
