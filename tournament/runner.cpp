#include "runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "match_rules.h"

namespace {

// Rounds per chunk where the rules let the rounds of a match be played
// apart: enough that taking a chunk costs nothing beside playing it, few
// enough that the rounds of a long match spread over the threads.
constexpr std::int32_t kChunkRounds = 32;
// Chunks in flight per thread.
constexpr std::size_t kWindowPerThread = 4;
// A chunk's rounds reach the collector in batches of this many as they are
// played, so that a match played whole on one thread (the '94 rules) is
// reported while it runs instead of being kept to its end.
constexpr std::size_t kBatchRounds = 32;
constexpr auto kTickInterval = std::chrono::milliseconds(200);

struct Chunk {
  std::size_t pairIndex = 0;
  std::unique_ptr<MatchRounds> rounds;  // the rounds to play, from the match of the pair
  std::vector<RoundRecord> records;     // played and not yet collected
  bool done = false;                    // every round is played and in records
};

std::uint64_t chunksPerMatch(const MatchRules& rules, const MatchPlan& plan) {
  const auto per = static_cast<std::uint64_t>(rules.partRounds(kChunkRounds, plan.rounds));
  return (static_cast<std::uint64_t>(plan.rounds) + per - 1) / per;
}

// The random value that a pair's match is placed from.
std::int32_t firstRandom(const MatchPlan& plan, const Warrior& a, const Warrior& b) {
  return plan.placementSeed.value_or(pairSeed(plan.seed, a, b));
}

bool stopRequested(const MatchPlan& plan) { return plan.stop != nullptr && plan.stop->load(); }

class Schedule {
 public:
  Schedule(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs, const MatchPlan& plan,
           const MatchRules& rules, std::size_t window)
      : warriors_(warriors), pairs_(pairs), plan_(plan), rules_(rules), slots_(window) {}

  // Worker side: takes the next chunk, plays it and hands its rounds over in
  // batches, until no chunk is left or the run is stopped. `ticks`, when the
  // collecting thread works itself (a chunk of at most one batch, which never
  // waits for the collector), is told of every round, in place of its waits.
  void work(MatchPlayer& player, RunObserver* ticks = nullptr) {
    std::vector<RoundRecord> batch;
    batch.reserve(kBatchRounds);
    for (;;) {
      Chunk* chunk = take();
      if (chunk == nullptr) {
        return;
      }
      MatchRounds& rounds = *chunk->rounds;
      bool goOn = true;
      while (goOn && rounds.roundsLeft() > 0 && !stopRequested(plan_)) {
        RoundRecord& record = batch.emplace_back();
        record.round = rounds.round();
        if (plan_.checkpointEvery > 0 && record.round % plan_.checkpointEvery == 0) {
          if (std::optional<Match94Checkpoint> checkpoint = rounds.checkpoint()) {
            record.checkpoint = std::make_shared<const Match94Checkpoint>(std::move(*checkpoint));
          }
        }
        // Placement fails only in a core that canPlace refuses.
        record.setup = rounds.setup().value();
        if (plan_.statistics) {
          record.statistics.emplace();
          record.result = roundResult(playCountedRound(rounds, player, *record.statistics));
        } else {
          record.result = roundResult(rounds.play(player));
        }
        if (batch.size() == kBatchRounds && rounds.roundsLeft() > 0) {
          goOn = handOver(*chunk, batch, false);
        }
        if (ticks != nullptr) {
          ticks->tick();
        }
      }
      handOver(*chunk, batch, true);
    }
  }

  // A worker's work: what it throws stops the run and is kept for
  // rethrowFailure on the collecting thread.
  void guardedWork(MatchPlayer& player) {
    try {
      work(player);
    } catch (...) {
      {
        const std::lock_guard lock(mutex_);
        if (!failure_) {
          failure_ = std::current_exception();
        }
        stopped_ = true;
      }
      slotFree_.notify_all();
      chunkDone_.notify_all();
    }
  }

  void rethrowFailure() const {
    if (failure_) {
      std::rethrow_exception(failure_);
    }
  }

  // Collecting side: takes the rounds that the oldest chunk in flight has
  // played so far into `rounds`, with its pair, and frees its slot for the
  // workers once it is done. Nothing after the tick interval, or once the
  // last chunk has been collected or a worker has failed.
  std::optional<std::size_t> collect(std::vector<RoundRecord>& rounds, bool& finished) {
    rounds.clear();
    std::unique_lock lock(mutex_);
    finished = (pairIndex_ == pairs_.size() && collected_ == issued_) || failure_;
    if (finished) {
      return std::nullopt;
    }
    Chunk& slot = slots_[collected_ % slots_.size()];
    if (!chunkDone_.wait_for(lock, kTickInterval, [&] {
          return failure_ || (collected_ < issued_ && (slot.done || !slot.records.empty()));
        })) {
      return std::nullopt;
    }
    if (failure_) {
      finished = true;
      return std::nullopt;
    }
    rounds.swap(slot.records);
    const std::size_t pairIndex = slot.pairIndex;
    if (slot.done) {
      slot.done = false;
      ++collected_;
    }
    lock.unlock();
    slotFree_.notify_all();
    return pairIndex;
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    slotFree_.notify_all();
  }

 private:
  Chunk* take() {
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return stopped_ || pairIndex_ == pairs_.size() || issued_ < collected_ + slots_.size(); });
    if (stopped_ || pairIndex_ == pairs_.size()) {
      return nullptr;
    }
    Chunk& chunk = slots_[issued_ % slots_.size()];
    ++issued_;
    if (!match_) {
      const Warrior& a = warriors_[pairs_[pairIndex_].a];
      const Warrior& b = warriors_[pairs_[pairIndex_].b];
      match_ = rules_.match({matchProgram(a), matchProgram(b)}, firstRandom(plan_, a, b), plan_.rounds);
    }
    chunk.pairIndex = pairIndex_;
    chunk.records.clear();
    chunk.rounds = match_->splitOff(kChunkRounds);
    if (match_->roundsLeft() == 0) {
      match_.reset();
      ++pairIndex_;
    }
    return &chunk;
  }

  // Moves the rounds of `batch` into the chunk for the collector; `last`
  // when the chunk has no more. Waits while the chunk keeps the plan's
  // mostKeptRounds or more (only the oldest chunk in flight is collected),
  // and returns false when the run was stopped meanwhile.
  bool handOver(Chunk& chunk, std::vector<RoundRecord>& batch, bool last) {
    {
      std::unique_lock lock(mutex_);
      chunk.records.insert(chunk.records.end(), std::make_move_iterator(batch.begin()),
                           std::make_move_iterator(batch.end()));
      chunk.done = last;
    }
    batch.clear();
    chunkDone_.notify_all();
    if (last) {
      return true;
    }
    std::unique_lock lock(mutex_);
    const std::size_t most = std::max<std::size_t>(plan_.mostKeptRounds, 1);
    slotFree_.wait(lock, [&] { return stopped_ || chunk.records.size() < most; });
    return !stopped_;
  }

  const std::vector<Warrior>& warriors_;
  const std::vector<Pair>& pairs_;
  const MatchPlan& plan_;
  const MatchRules& rules_;

  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable chunkDone_;
  std::vector<Chunk> slots_;  // chunk number n lives in slot n mod size
  std::uint64_t issued_ = 0;
  std::uint64_t collected_ = 0;
  std::size_t pairIndex_ = 0;  // the pair whose rounds are issued next
  std::unique_ptr<MatchRounds> match_;  // the rest of the match of pair pairIndex_
  bool stopped_ = false;
  std::exception_ptr failure_;  // the first that a worker threw
};

// Takes the rounds from the workers in canonical order, adds them to the
// pairs' results and tells the observer, until every chunk is collected or
// the run is stopped.
void collectAll(Schedule& schedule, const MatchPlan& plan, RunObserver& observer, std::vector<PairResult>& results) {
  std::vector<RoundRecord> rounds;
  for (;;) {
    bool finished = false;
    const std::optional<std::size_t> pairIndex = schedule.collect(rounds, finished);
    if (finished) {
      break;
    }
    if (!pairIndex) {
      observer.tick();
      continue;
    }
    if (rounds.empty()) {
      continue;  // a chunk that was stopped before its next round
    }
    PairResult& result = results[*pairIndex];
    for (const RoundRecord& record : rounds) {
      switch (record.result.outcome) {
        case Outcome::FirstWins:
          ++result.winsA;
          break;
        case Outcome::SecondWins:
          ++result.winsB;
          break;
        case Outcome::Draw:
          ++result.draws;
          break;
      }
      result.instructions += record.result.instructions;
    }
    if (!observer.roundsPlayed(*pairIndex, rounds) || stopRequested(plan)) {
      schedule.stop();
      break;
    }
  }
}

}  // namespace

Result<std::vector<PairResult>> playMatches(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs,
                                    const MatchPlan& plan, RunObserver& observer) {
  std::vector<PairResult> results;
  results.reserve(pairs.size());
  for (const Pair& pair : pairs) {
    PairResult result;
    result.a = pair.a;
    result.b = pair.b;
    result.s = firstRandom(plan, warriors[pair.a], warriors[pair.b]);
    results.push_back(result);
  }
  const MatchRules rules = MatchRules::chosen(plan.coreSize, plan.hill);
  const std::uint64_t chunks = chunksPerMatch(rules, plan) * pairs.size();
  const auto threads = static_cast<std::size_t>(std::clamp<std::uint64_t>(plan.threads, 1, std::max<std::uint64_t>(chunks, 1)));

  // Every core is made here, before any worker starts.
  std::vector<std::unique_ptr<MatchPlayer>> players(threads);
  for (std::unique_ptr<MatchPlayer>& player : players) {
    player = rules.player(plan.statistics);
    if (!player) {
      return Failure{{"cannot get the memory for " + std::to_string(threads) + " cores of " +
                      std::to_string(rules.coreSize()) + " words: try fewer --threads"}};
    }
  }
  Schedule schedule(warriors, pairs, plan, rules, threads * kWindowPerThread);
  std::vector<std::jthread> workers;
  try {
    if (chunks == 1 && plan.rounds <= static_cast<std::int32_t>(kBatchRounds)) {
      // One chunk of one batch, collected once it is done either way: played
      // here, which spares a short run the start of a thread (a tenth of a
      // one-round run of two imps).
      schedule.work(*players[0], &observer);
    } else {
      for (std::size_t i = 0; i < threads; ++i) {
        workers.emplace_back([&schedule, &player = *players[i]] { schedule.guardedWork(player); });
      }
    }
    collectAll(schedule, plan, observer, results);
  } catch (...) {
    // What this thread throws (a thread that cannot be started, an
    // observer's exception) stops the workers, which end as it goes on.
    schedule.stop();
    throw;
  }
  workers.clear();
  schedule.rethrowFailure();
  return results;
}
