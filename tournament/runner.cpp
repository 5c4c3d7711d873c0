#include "runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "match94.h"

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

std::int32_t roundsPerChunk(const MatchPlan& plan) { return plan.hill ? plan.rounds : kChunkRounds; }

std::uint64_t chunksPerMatch(const MatchPlan& plan) {
  const auto per = static_cast<std::uint64_t>(roundsPerChunk(plan));
  return (static_cast<std::uint64_t>(plan.rounds) + per - 1) / per;
}

// The first random value of a pair's placements.
std::int32_t firstRandom(const MatchPlan& plan, const Warrior& a, const Warrior& b) {
  if (plan.hill && plan.placementSeed) {
    return *plan.placementSeed;
  }
  return pairSeed(plan.seed, a, b);
}

bool stopRequested(const MatchPlan& plan) { return plan.stop != nullptr && plan.stop->load(); }

// What one worker plays on: a core for the rules of the plan.
struct Player {
  std::unique_ptr<RoundPlayer> player88;
  std::unique_ptr<Core94> core94;
};

// Plays a whole match by the '94 rules into `records`, one per round.
void playMatch94Rounds(Core94& core, const MatchPlan& plan, const Warrior& a, const Warrior& b,
                       std::vector<RoundRecord>& records) {
  const std::array<Warrior94, 2> warriors{Warrior94{a.words, a.start, a.pin}, Warrior94{b.words, b.start, b.pin}};
  Match94 match(*plan.hill, warriors, firstRandom(plan, a, b));
  for (std::size_t played = 0; played < records.size(); ++played) {
    if (stopRequested(plan)) {
      records.resize(played);
      return;
    }
    RoundRecord& record = records[played];
    record.checkpoint.reset();
    if (plan.checkpointEvery > 0 && record.round % plan.checkpointEvery == 0) {
      record.checkpoint = std::make_shared<const Match94Checkpoint>(match.checkpoint());
    }
    record.setup.round = record.round;
    record.setup.load = {0, match.secondAddress()};
    record.setup.first = match.firstMover();
    BattleResult battle;
    playMatch94(core, match, 1, [&battle](std::int32_t, const BattleResult& result) { battle = result; });
    record.result = roundResult(battle);
  }
}

class Schedule {
 public:
  Schedule(const std::vector<Warrior>& warriors, const std::vector<Pair>& pairs, const MatchPlan& plan,
           std::size_t window)
      : warriors_(warriors), pairs_(pairs), plan_(plan), slots_(window) {}

  // Worker side: takes the next chunk, plays it and marks it done, until no
  // chunk is left or the run is stopped.
  void work(Player& player) {
    for (;;) {
      Chunk* chunk = take();
      if (chunk == nullptr) {
        return;
      }
      const Pair& pair = pairs_[chunk->pairIndex];
      if (player.core94) {
        playMatch94Rounds(*player.core94, plan_, warriors_[pair.a], warriors_[pair.b], chunk->records);
      } else {
        for (std::size_t played = 0; played < chunk->records.size(); ++played) {
          if (stopRequested(plan_)) {
            chunk->records.resize(played);
            break;
          }
          RoundRecord& record = chunk->records[played];
          record.result = player.player88->play(warriors_[pair.a], warriors_[pair.b], record.setup);
        }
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
    if (plan_.hill) {
      // The worker places the rounds as the match goes.
      chunk.records.resize(static_cast<std::size_t>(plan_.rounds));
      for (std::size_t i = 0; i < chunk.records.size(); ++i) {
        chunk.records[i].round = static_cast<std::int32_t>(i);
      }
      ++pairIndex_;
      return &chunk;
    }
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
    result.s = firstRandom(plan, warriors[pair.a], warriors[pair.b]);
    results.push_back(result);
  }
  const std::uint64_t chunks = chunksPerMatch(plan) * pairs.size();
  const auto threads = static_cast<std::size_t>(std::clamp<std::uint64_t>(plan.threads, 1, std::max<std::uint64_t>(chunks, 1)));

  // Every core is made here, before any worker starts.
  std::vector<Player> players(threads);
  for (Player& player : players) {
    if (plan.hill) {
      player.core94 = Core94::create(plan.hill->coreSize, plan.hill->maxProcesses);
    } else {
      player.player88 = RoundPlayer::create(plan.coreSize);
    }
    if (!player.core94 && !player.player88) {
      return Failure{{"cannot get the memory for " + std::to_string(threads) + " cores of " +
                      std::to_string(plan.coreSize) + " words: try fewer --threads"}};
    }
  }
  Schedule schedule(warriors, pairs, plan, threads * kWindowPerThread);
  std::vector<std::jthread> workers;
  for (std::size_t i = 0; i < threads; ++i) {
    workers.emplace_back([&schedule, &player = players[i]] { schedule.work(player); });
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
    const bool goOn = observer.roundsPlayed(chunk->pairIndex, chunk->records) && !stopRequested(plan);
    schedule.release();
    if (!goOn) {
      schedule.stop();
      break;
    }
  }
  workers.clear();
  return results;
}
