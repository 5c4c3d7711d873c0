/*
 * Assembles the candidates of a stage, plays them against the benchmark and writes the tallies
 * into the Tuning. candidatesLeft picks what is still to play, and playStage takes that list
 * either to playMeleeStage, one battle per candidate, or through batches of duels whose rounds
 * reach a BatchObserver. A candidate that does not assemble is put in skipped instead. In both
 * ways the result is stored before the TuningObserver hears of it, and its answer decides whether
 * play goes on.
 */
#include "tuner.h"

#include <algorithm>

#include "melee_run.h"
#include "runner.h"
#include "score_formula.h"

namespace {

// Matches per thread in one batch: enough that the threads seldom wait for
// the last matches of a batch while the next one is assembled.
constexpr std::size_t kMatchesPerThread = 256;

// Follows a batch: counts each candidate's matches and records a candidate
// once all of them are in.
class BatchObserver : public RunObserver {
 public:
  BatchObserver(Tuning& tuning, std::size_t stage, const std::vector<std::uint64_t>& indices, std::size_t bench,
                std::int32_t rounds, TuningObserver& observer)
      : tuning_(tuning),
        stage_(stage),
        indices_(indices),
        bench_(bench),
        rounds_(rounds),
        observer_(observer),
        play_(bench) {}

  // The pairs are laid out candidate by candidate, so the remainder gives the benchmark warrior
  // and the quotient the candidate. With 3 benchmark warriors, pair 5 is warrior 2 against
  // candidate 1 of the batch. Returning false asks for the play to stop.
  bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
    Tally& tally = play_[pairIndex % bench_];
    std::uint64_t instructions = 0;
    for (const RoundRecord& record : rounds) {
      switch (record.result.outcome) {
        case Outcome::FirstWins:
          // The candidate is the first of its pair, so a first win is its own.
          ++tally.wins;
          break;
        case Outcome::SecondWins:
          ++tally.losses;
          break;
        case Outcome::Draw:
          ++tally.ties;
          break;
      }
      instructions += record.result.instructions;
    }
    observer_.roundsPlayed(rounds.size(), instructions);
    // The rounds come in order, match by match, so the last round of the
    // last benchmark warrior's match completes the candidate.
    if (pairIndex % bench_ != bench_ - 1) {
      return true;
    }
    // A match may arrive in several pieces, so its rounds are added up until the planned number is
    // reached.
    lastMatchRounds_ += static_cast<std::int32_t>(rounds.size());
    if (lastMatchRounds_ < rounds_) {
      return true;
    }
    lastMatchRounds_ = 0;
    const std::uint64_t index = indices_[pairIndex / bench_];
    std::vector<StagePlay>& stages = tuning_.played[index];
    // Cutting or padding the list to stage_ entries makes the new play land at index stage_, and
    // drops what was there from that stage on.
    stages.resize(stage_);
    stages.push_back(std::move(play_));
    // play_ was moved from, so it is filled with fresh tallies before the next candidate's rounds
    // arrive.
    play_.assign(bench_, Tally{});
    ++done_;
    stopped_ = !observer_.candidateDone(index);
    return !stopped_;
  }

  void tick() override { observer_.tick(); }

  bool stopped() const { return stopped_; }
  std::size_t done() const { return done_; }

 private:
  Tuning& tuning_;
  std::size_t stage_;
  const std::vector<std::uint64_t>& indices_;
  std::size_t bench_;
  std::int32_t rounds_;  // of every match
  TuningObserver& observer_;
  StagePlay play_;
  std::int32_t lastMatchRounds_ = 0;  // of the current candidate's last match, so far
  bool stopped_ = false;
  std::size_t done_ = 0;
};

// Plays each candidate in one battle with all the benchmark warriors, the
// candidate named first, as Zuntour --melee names them.
Result<bool> playMeleeStage(const TuningSetup& setup, Tuning& tuning, std::size_t stage,
                            const std::vector<std::uint64_t>& candidates, unsigned threads, TuningObserver& observer) {
  const TuningSettings& settings = tuning.settings;
  const auto size = static_cast<std::uint32_t>(setup.bench.size() + 1);
  MeleePlan plan;
  plan.settings = setup.rules.settings;
  // The formula was read when the run was set up (meleeRules).
  plan.points = std::get<ScoreTable>(scoreTable(settings.scoreFormula, size)).points;
  plan.rounds = settings.stages[stage].rounds;
  plan.seed = settings.seed;
  plan.placementSeed = settings.stagePlacementSeed(stage);
  plan.threads = threads;
  std::vector<std::uint32_t> everyone(size);
  for (std::uint32_t w = 0; w < size; ++w) {
    everyone[w] = w;
  }
  const Grid grid = tuning.grid();
  for (const std::uint64_t index : candidates) {
    CandidateLoad candidate = loadCandidate(setup, settings, grid.values(index));
    if (!candidate.warrior) {
      std::string error;
      for (const std::string& line : candidate.errors) {
        error += (error.empty() ? "" : "\n") + line;
      }
      tuning.skipped[index] = error;
      if (!observer.candidateDone(index)) {
        // A stop asked for after the last candidate leaves nothing unplayed, so the stage still
        // counts as played through.
        return index == candidates.back();
      }
      continue;
    }
    // The candidate goes in at index 0, which is why its tally is the front one of the battle.
    std::vector<Warrior> warriors{std::move(*candidate.warrior)};
    warriors.insert(warriors.end(), setup.bench.begin(), setup.bench.end());
    Result<std::vector<MeleeBattle>> played = playMelees(warriors, {everyone}, plan);
    if (!played.ok()) {
      return played.failure();
    }
    const MeleeBattle& battle = played.value().front();
    const MeleeTally& mine = battle.tallies.front();
    observer.roundsPlayed(static_cast<std::uint64_t>(plan.rounds), battle.instructions);
    std::vector<StagePlay>& stages = tuning.played[index];
    stages.resize(stage);
    // A melee play holds a single tally for the whole battle, where a duel play holds one per
    // benchmark warrior.
    stages.push_back({meleeTally(mine.survivedWith, mine.losses, plan.points)});
    if (!observer.candidateDone(index)) {
      return index == candidates.back();
    }
  }
  return true;
}

}  // namespace

// Assembles the source with one value per variation, matched by position, on a copy of the rules
// so that the values of one candidate do not reach the next. The result holds either a warrior or
// the errors; warnings of the load are not passed on.
CandidateLoad loadCandidate(const TuningSetup& setup, const TuningSettings& settings,
                            const std::vector<std::int64_t>& values) {
  PlaySettings rules = setup.rules;
  for (std::size_t i = 0; i < values.size(); ++i) {
    rules.values.push_back({settings.variations[i].name, values[i]});
  }
  WarriorLoad load = loadSourceText(settings.warriorFile, setup.source, rules);
  CandidateLoad candidate;
  if (load.warriors.empty()) {
    candidate.errors = std::move(load.errors);
  } else {
    candidate.warrior = std::move(load.warriors.front());
  }
  return candidate;
}

std::vector<std::uint64_t> candidatesLeft(const Tuning& tuning, std::size_t stage, const Shard& shard) {
  const std::vector<std::uint64_t> all = tuning.stageCandidates(stage);
  std::vector<std::uint64_t> left;
  for (std::size_t position = 0; position < all.size(); ++position) {
    const std::uint64_t index = all[position];
    const auto played = tuning.played.find(index);
    // The shard is asked about the position in the whole stage, before played and skipped ones are
    // left out, so dropping them does not shift its share. A play for stage 1 exists once the
    // candidate has two entries, hence the comparison with the stage.
    if (shard.holds(position) && !tuning.skipped.contains(index) &&
        (played == tuning.played.end() || played->second.size() <= stage)) {
      left.push_back(index);
    }
  }
  return left;
}

Result<bool> playStage(const TuningSetup& setup, Tuning& tuning, std::size_t stage,
                       const std::vector<std::uint64_t>& candidates, unsigned threads, TuningObserver& observer) {
  if (tuning.settings.melee) {
    return playMeleeStage(setup, tuning, stage, candidates, threads, observer);
  }
  const TuningSettings& settings = tuning.settings;
  const std::size_t bench = setup.bench.size();
  // Whole candidates that fit the matches of a batch: 4 threads and 100 benchmark warriors give
  // 1024 / 100 = 10. One thread and 1000 warriors would give 0, and the loop would never advance,
  // so at least 1 is taken. The benchmark must not be empty, as it is the divisor.
  const std::size_t batch = std::max<std::size_t>(1, kMatchesPerThread * std::max(1u, threads) / bench);
  MatchPlan plan;
  plan.rounds = settings.stages[stage].rounds;
  plan.coreSize = setup.rules.settings.coreSize;
  plan.threads = threads;
  plan.hill = setup.rules.settings;
  plan.placementSeed = settings.stagePlacementSeed(stage);

  const Grid grid = tuning.grid();
  for (std::size_t from = 0; from < candidates.size(); from += batch) {
    std::vector<Warrior> warriors;
    std::vector<std::uint64_t> indices;
    bool goOn = true;
    for (std::size_t i = from; i < std::min(from + batch, candidates.size()) && goOn; ++i) {
      CandidateLoad candidate = loadCandidate(setup, settings, grid.values(candidates[i]));
      if (!candidate.warrior) {
        std::string error;
        for (const std::string& line : candidate.errors) {
          error += (error.empty() ? "" : "\n") + line;
        }
        tuning.skipped[candidates[i]] = error;
        goOn = observer.candidateDone(candidates[i]);
        continue;
      }
      warriors.push_back(std::move(*candidate.warrior));
      indices.push_back(candidates[i]);
    }
    // Warriors already assembled for this batch are dropped unplayed; nothing was recorded for
    // them, so candidatesLeft lists them again.
    if (!goOn) {
      return false;
    }
    const auto count = static_cast<std::uint32_t>(warriors.size());
    warriors.insert(warriors.end(), setup.bench.begin(), setup.bench.end());
    std::vector<Pair> pairs;
    for (std::uint32_t a = 0; a < count; ++a) {
      for (std::uint32_t b = 0; b < bench; ++b) {
        // The benchmark follows the candidates in the list of warriors, so its warrior b sits at
        // count + b. The order of these loops is what BatchObserver relies on to tell candidates
        // apart.
        pairs.push_back({a, count + b});
      }
    }
    BatchObserver batchObserver(tuning, stage, indices, bench, plan.rounds, observer);
    Result<std::vector<PairResult>> played = playMatches(warriors, pairs, plan, batchObserver);
    if (!played.ok()) {
      return played.failure();
    }
    if (batchObserver.stopped()) {
      // True only if the stop came after the last candidate of the last batch; otherwise some are
      // still to be played.
      return batchObserver.done() == indices.size() && from + batch >= candidates.size();
    }
  }
  return true;
}
