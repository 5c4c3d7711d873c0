#include "runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Rounds per chunk: enough that taking a chunk costs nothing beside playing
// it, few enough that the rounds of a long match spread over the threads.
constexpr std::int32_t kChunkRounds = 32;
// Chunks in flight per thread.
constexpr std::size_t kWindowPerThread = 4;
constexpr auto kTickInterval = std::chrono::milliseconds(200);

struct Chunk {
  std::size_t pairIndex = 0;
  std::vector<RoundRecord> records;
  bool done = false;
};

std::uint64_t chunksPerMatch(std::int32_t rounds) {
  return (static_cast<std::uint64_t>(rounds) + kChunkRounds - 1) / kChunkRounds;
}

class Schedule {
 public:
  Schedule(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs, const MatchPlan& plan,
           std::size_t window)
      : warriors_(warriors), pairs_(pairs), plan_(plan), slots_(window) {
    for (Chunk& slot : slots_) {
      slot.records.reserve(kChunkRounds);
    }
  }

  // Worker side: takes the next chunk, plays it and marks it done, until no
  // chunk is left or the run is stopped.
  void work(RoundPlayer& player) {
    for (;;) {
      Chunk* chunk = take();
      if (chunk == nullptr) {
        return;
      }
      const Pair& pair = pairs_[chunk->pairIndex];
      for (RoundRecord& record : chunk->records) {
        record.result = player.play(warriors_[pair.a], warriors_[pair.b], record.setup);
      }
      {
        const std::lock_guard lock(mutex_);
        chunk->done = true;
      }
      chunkDone_.notify_all();
    }
  }

  // Collecting side: waits for the oldest chunk in flight; nothing after the
  // tick interval, or once the last chunk has been collected.
  const Chunk* waitForNext(bool& finished) {
    std::unique_lock lock(mutex_);
    finished = pairIndex_ == pairs_.size() && collected_ == issued_;
    if (finished) {
      return nullptr;
    }
    Chunk& slot = slots_[collected_ % slots_.size()];
    if (!chunkDone_.wait_for(lock, kTickInterval, [&] { return collected_ < issued_ && slot.done; })) {
      return nullptr;
    }
    return &slot;
  }

  // Frees the oldest chunk's slot for the workers.
  void release() {
    {
      const std::lock_guard lock(mutex_);
      slots_[collected_ % slots_.size()].done = false;
      ++collected_;
    }
    slotFree_.notify_all();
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
    // Placements are drawn here, in order, so that each match's rounds see
    // the generator's values in sequence whichever thread plays them.
    if (!placements_) {
      const Pair& pair = pairs_[pairIndex_];
      placements_.emplace(pairSeed(plan_.seed, warriors_[pair.a], warriors_[pair.b]), plan_.coreSize);
    }
    chunk.pairIndex = pairIndex_;
    chunk.records.clear();
    const std::int32_t count = std::min(kChunkRounds, plan_.rounds - placements_->round());
    for (std::int32_t i = 0; i < count; ++i) {
      RoundRecord record;
      record.round = placements_->round();
      // Placement fails only in a core that canPlace refuses.
      record.setup = placements_->next().value();
      chunk.records.push_back(record);
    }
    if (placements_->round() == plan_.rounds) {
      placements_.reset();
      ++pairIndex_;
    }
    return &chunk;
  }

  const std::vector<Warrior>& warriors_;
  const std::vector<Pair>& pairs_;
  const MatchPlan& plan_;

  std::mutex mutex_;
  std::condition_variable slotFree_;
  std::condition_variable chunkDone_;
  std::vector<Chunk> slots_;  // chunk number n lives in slot n mod size
  std::uint64_t issued_ = 0;
  std::uint64_t collected_ = 0;
  std::size_t pairIndex_ = 0;  // the pair whose rounds are issued next
  std::optional<MatchPlacements> placements_;
  bool stopped_ = false;
};

}  // namespace

Result<std::vector<PairResult>> playMatches(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs,
                                    const MatchPlan& plan, RunObserver& observer) {
  std::vector<PairResult> results;
  results.reserve(pairs.size());
  for (const Pair& pair : pairs) {
    PairResult result;
    result.a = pair.a;
    result.b = pair.b;
    result.s = pairSeed(plan.seed, warriors[pair.a], warriors[pair.b]);
    results.push_back(result);
  }
  const std::uint64_t chunks = chunksPerMatch(plan.rounds) * pairs.size();
  const auto threads = static_cast<std::size_t>(std::clamp<std::uint64_t>(plan.threads, 1, std::max<std::uint64_t>(chunks, 1)));

  // Every core is made here, before any worker starts.
  std::vector<std::unique_ptr<RoundPlayer>> players;
  for (std::size_t i = 0; i < threads; ++i) {
    std::unique_ptr<RoundPlayer> player = RoundPlayer::create(plan.coreSize);
    if (!player) {
      return Failure{{"cannot get the memory for " + std::to_string(threads) + " cores of " +
                      std::to_string(plan.coreSize) + " words: try fewer --threads"}};
    }
    players.push_back(std::move(player));
  }
  Schedule schedule(warriors, pairs, plan, threads * kWindowPerThread);
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < threads; ++i) {
    workers.emplace_back([&schedule, &player = *players[i]] { schedule.work(player); });
  }

  for (;;) {
    bool finished = false;
    const Chunk* chunk = schedule.waitForNext(finished);
    if (finished) {
      break;
    }
    if (chunk == nullptr) {
      observer.tick();
      continue;
    }
    PairResult& result = results[chunk->pairIndex];
    for (const RoundRecord& record : chunk->records) {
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
    const bool goOn = observer.roundsPlayed(chunk->pairIndex, chunk->records);
    schedule.release();
    if (!goOn) {
      schedule.stop();
      break;
    }
  }
  workers.clear();
  return results;
}
