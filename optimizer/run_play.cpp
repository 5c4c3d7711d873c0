/*
 * Drives a tuning run stage by stage and passes its progress on to the caller's events. playRun
 * asks the state for its current stage, takes the candidates still to play and hands them to
 * playStage, which writes the results into the same Tuning and reports to a StageFollower. The
 * follower reads those results back to find the best candidate so far, adds up rounds and
 * instructions, and turns a stop request into the return value that playStage acts on.
 */
#include "run_play.h"

#include <cstdio>

#include "tuning_report.h"

namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Follows the stages for the events: the best of the stage so far.
class StageFollower : public TuningObserver {
 public:
  StageFollower(const Tuning& tuning, RunEvents& events) : tuning_(tuning), events_(events) {}

  void startStage(std::size_t stage, std::uint64_t candidates) {
    stage_ = stage;
    best_.reset();
    events_.stageStarted(stage, candidates);
  }

  // The result must be in the tuning before this is called: the candidate has either a play for
  // this stage or an entry in skipped, and at() throws if it has neither.
  bool candidateDone(std::uint64_t index) override {
    const auto played = tuning_.played.find(index);
    std::optional<std::string> skipped;
    if (played != tuning_.played.end() && played->second.size() > stage_) {
      const Tally tally = total(played->second[stage_]);
      if (!best_ || ranksBefore(tally, index, total(tuning_.played.at(*best_)[stage_]), *best_)) {
        best_ = index;
      }
    } else {
      skipped = firstLine(tuning_.skipped.at(index));
    }
    std::string best;
    if (best_) {
      char score[32];
      std::snprintf(score, sizeof score, "%.3f", total(tuning_.played.at(*best_)[stage_]).mean());
      best = std::string(score) + " (" + valuesText(tuning_.settings, tuning_.grid().values(*best_)) + ")";
    }
    events_.candidateDone(index, skipped, best);
    return !events_.stopRequested();
  }

  void roundsPlayed(std::uint64_t rounds, std::uint64_t instructions) override {
    play_.rounds += rounds;
    play_.instructions += instructions;
    events_.roundsPlayed(rounds);
  }

  void tick() override { events_.tick(); }

  RunPlay& play() { return play_; }

 private:
  const Tuning& tuning_;
  RunEvents& events_;
  std::size_t stage_ = 0;
  std::optional<std::uint64_t> best_;
  RunPlay play_;
};

}  // namespace

Result<RunPlay> playRun(Tuning& tuning, const TuningSetup& setup, const std::optional<Shard>& shard,
                        unsigned threads, RunEvents& events) {
  StageFollower follower(tuning, events);
  RunPlay& play = follower.play();
  const std::optional<std::size_t> firstStage = tuning.currentStage();
  if (shard) {
    tuning.settings.shard = shard;
    // The shard's stage is recorded before play moves the run on; a run that is already finished
    // has no current stage, so its last one is recorded.
    tuning.settings.shardStage = firstStage.value_or(tuning.settings.stages.size() - 1);
  }
  // The stage is asked for again after each pass, because the results that playStage has just
  // written can move it on.
  for (std::optional<std::size_t> stage = firstStage; stage && !play.interrupted; stage = tuning.currentStage()) {
    const std::vector<std::uint64_t> candidates = candidatesLeft(tuning, *stage, shard.value_or(Shard{1, 1}));
    follower.startStage(*stage, candidates.size());
    const Result<bool> played = playStage(setup, tuning, *stage, candidates, threads, follower);
    if (!played.ok()) {
      return Failure{{errorLine("Zunopt", played.failure().lines.front())}};
    }
    play.interrupted = !played.value();
    if (shard) {
      break;
    }
  }
  // While a stage is still open another candidate may assemble, so a run without any play is
  // refused only once no stage is left.
  if (!tuning.currentStage() && tuning.played.empty()) {
    return Failure{{errorLine("Zunopt", "no candidate assembles; the first one: ") +
                    firstLine(tuning.skipped.begin()->second)}};
  }
  return play;
}

std::uint64_t roundsLeft(const Tuning& tuning, std::size_t from, std::uint32_t shards) {
  std::uint64_t rounds = 0;
  for (std::size_t stage = from; stage < tuning.settings.stages.size(); ++stage) {
    const Stage& planned = tuning.settings.stages[stage];
    // A melee stage has one battle per candidate, a duel stage one match per benchmark warrior: 27
    // candidates, 10 warriors and 100 rounds make 27000 rounds in duels and 2700 in a melee.
    const std::uint64_t matches = tuning.settings.melee ? 1 : tuning.settings.bench.size();
    rounds += planned.candidates * matches * static_cast<std::uint64_t>(planned.rounds);
  }
  // The division rounds down, and shards must not be 0.
  return rounds / shards;
}
