/*
 * Plays the pairs of a set of warriors on one or more threads and gathers counts, scores and
 * standings in one Results. The public play functions lead to playAll, which checks the options,
 * fixes the seeds and sizes the tables before work starts. The calling thread and its workers then
 * share a Schedule: each takes a part of a match under the mutex, plays it on its own core without
 * the lock, and adds its totals under the lock again. Scores and standings are worked out only
 * after the workers have joined and a kept failure has been rethrown.
 */
#include "zun/play.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "internal.h"
#include "match_rules.h"
#include "pair_seed.h"
#include "pairing.h"
#include "results.h"
#include "round_player.h"
#include "round_statistics.h"
#include "version.h"

namespace zun {

namespace {

// Rounds of a match that one thread plays at a time where the rounds stand
// alone (the object format's rules), as Zuntour cuts them.
constexpr std::int32_t kPartRounds = 32;
// Zuntour's most rounds under the '94 rules.
constexpr std::int64_t kMaxRounds94 = 1000000;
// The largest placement seed playAll accepts. It fits a std::int32_t, so the cast that stores the
// seed in the results loses nothing.
constexpr std::int64_t kLargestRandom = 2147483646;
// How often the calling thread asks PlayOptions::stopRequested.
constexpr auto kAskEvery = std::chrono::milliseconds(20);
// The most rounds whose results one call keeps (PlayOptions::perRound): a
// few gigabytes.
constexpr std::uint64_t kMostKeptRounds = std::uint64_t{1} << 25;

// A player for the calling thread, kept for the next call with the same
// rules: making a core costs more than a short match.
MatchPlayer& threadPlayer(const MatchRules& matchRules, const Rules& rules) {
  struct Cached {
    Rules rules;
    std::unique_ptr<MatchPlayer> player;
  };
  thread_local Cached cached;
  // A failed attempt leaves the player null, so the next call tries again even with equal rules.
  // The reference returned holds until this thread calls with other rules.
  if (!cached.player || !(cached.rules == rules)) {
    // The old core is freed before the new one is made, so the thread does not hold two at once.
    cached.player.reset();
    cached.player = matchRules.player();
    if (!cached.player) {
      throw Error("cannot get the memory for a core of " + std::to_string(rules.coreSize) + " words");
    }
    cached.rules = rules;
  }
  return *cached.player;
}

// The counts of the steps as the public interface gives them.
std::array<WarriorStatistics, 2> publicStatistics(const RoundStatistics& statistics) {
  // Takes over only the step counts. The processes at the end, death step and survival share go
  // straight into the round's record in Schedule::work.
  std::array<WarriorStatistics, 2> result;
  for (std::size_t i = 0; i < 2; ++i) {
    const WarriorRoundStatistics& from = statistics[i];
    result[i] = WarriorStatistics{from.mostProcesses, from.processesCreated, from.wordsWritten, from.wordsExecuted};
  }
  return result;
}

// What the threads share while playing. Nearly all of it is references to playAll's arguments and
// locals, so those must outlive the Schedule and its workers. Only results is written to.
struct Job {
  const std::vector<const ::Warrior*>& warriors;
  const std::vector<Pair>& pairs;
  const MatchRules& matchRules;
  const Rules& rules;
  const PlayOptions& options;
  std::int32_t rounds;
  bool split;
  bool keepRounds;
  Results& results;
};

// Hands out the parts of the matches in order and adds up what they played.
class Schedule {
 public:
  explicit Schedule(Job& job) : job_(job) {}

  // Plays parts until none is left; `player` is the thread's core. The
  // calling thread (`asks`) asks stopRequested between rounds.
  void work(MatchPlayer& player, bool asks = false) {
    // Only the calling thread passes `asks`, so the callback runs on the thread that called the
    // library, never on a worker.
    const bool checks = asks && job_.options.stopRequested;
    auto lastAsked = std::chrono::steady_clock::now();
    // Reused from round to round: one of the two branches below fills it when records are kept.
    // Without records it is neither filled nor read.
    RoundStatistics statistics;
    std::size_t pairIndex = 0;
    while (std::unique_ptr<MatchRounds> part = take(pairIndex)) {
      PairResult totals;
      // The flag is read before each round, so after a failure on one thread the others stop once
      // their current round ends. Their partial totals are still added, but playAll rethrows
      // before using them.
      while (part->roundsLeft() > 0 && !failed_.load()) {
        // A round under way is not interrupted, and the first question comes more than 20 ms after
        // the start, so a shorter call never asks.
        if (checks && std::chrono::steady_clock::now() - lastAsked > kAskEvery) {
          if (job_.options.stopRequested()) {
            throw Stopped();
          }
          lastAsked = std::chrono::steady_clock::now();
        }
        // The number and setup are read before the round is played, because playing is what moves
        // the part on to its next round.
        const std::int32_t round = part->round();
        const RoundSetup setup = part->setup().value();
        BattleResult battle;
        if (job_.options.statistics) {
          battle = playCountedRound(*part, player, statistics);
        } else {
          battle = part->play(player);
          if (job_.keepRounds) {
            countRoundEnd(statistics, battle, player);
          }
        }
        const ::RoundResult outcome = roundResult(battle);
        switch (outcome.outcome) {
          case ::Outcome::FirstWins:
            ++totals.winsA;
            break;
          case ::Outcome::SecondWins:
            ++totals.winsB;
            break;
          case ::Outcome::Draw:
            ++totals.ties;
            break;
        }
        totals.instructions += outcome.instructions;
        if (job_.keepRounds) {
          // Records lie pair by pair: with 100 rounds per pair, round 5 of pair 2 goes to 2 * 100
          // + 5 = 205. Parts do not share rounds and the vector already has its full size, so
          // threads write here without the lock.
          RoundResult& record =
              job_.results.rounds[pairIndex * static_cast<std::size_t>(job_.rounds) + static_cast<std::size_t>(round)];
          record.pair = static_cast<std::uint32_t>(pairIndex);
          record.round = round;
          record.load = setup.load;
          record.first = setup.first;
          // The cast needs the public Outcome to keep the same numeric values as the tools'
          // Outcome.
          record.outcome = static_cast<Outcome>(outcome.outcome);
          record.instructions = outcome.instructions;
          record.alive = battle.alive;
          // The winner gets place 1 and the loser 2; a draw gives both place 1.
          record.place = {outcome.outcome == ::Outcome::SecondWins ? 2 : 1,
                          outcome.outcome == ::Outcome::FirstWins ? 2 : 1};
          for (std::size_t i = 0; i < 2; ++i) {
            record.processesAtEnd[i] = statistics[i].processesAtEnd;
            record.deathStep[i] = statistics[i].deathStep;
            record.survivalShare[i] = statistics[i].survivalShare;
          }
          if (job_.options.statistics) {
            record.statistics = publicStatistics(statistics);
          }
        }
      }
      // Parts of one pair may end on different threads, so the sums are added under the lock.
      // Counting in `totals` first takes the lock once per part instead of once per round.
      const std::lock_guard lock(mutex_);
      PairResult& pair = job_.results.pairs[pairIndex];
      pair.winsA += totals.winsA;
      pair.winsB += totals.winsB;
      pair.ties += totals.ties;
      pair.instructions += totals.instructions;
    }
  }

  // Runs work(player, asks) and keeps what it throws for rethrow().
  void guarded(MatchPlayer& player, bool asks = false) {
    try {
      work(player, asks);
    } catch (...) {
      // An exception that left a worker's thread function would end the process, so it is kept
      // here. Unwinding has already released a lock held in take or work, so the mutex is not
      // locked twice. The first failure wins and later ones are dropped.
      const std::lock_guard lock(mutex_);
      if (!failure_) {
        failure_ = std::current_exception();
      }
      failed_.store(true);
    }
  }

  // Reads failure_ without the lock, so it may be called only once the workers have joined.
  void rethrow() const {
    if (failure_) {
      std::rethrow_exception(failure_);
    }
  }

 private:
  // Gives the next part and sets pairIndex to its pair, or returns null when the pairs are used up
  // or a thread has failed. A match is made only when its first part is taken, so few exist at
  // once.
  std::unique_ptr<MatchRounds> take(std::size_t& pairIndex) {
    const std::lock_guard lock(mutex_);
    if (failed_.load() || next_ == job_.pairs.size()) {
      return nullptr;
    }
    if (!match_) {
      const Pair& pair = job_.pairs[next_];
      match_ = job_.matchRules.match({matchProgram(*job_.warriors[pair.a]), matchProgram(*job_.warriors[pair.b])},
                                     job_.results.pairs[next_].s, job_.rounds);
    }
    pairIndex = next_;
    // Without splitting the whole match moves out and match_ is left null. With splitting match_
    // keeps the rounds still to be handed out. The check below treats null and empty alike and
    // goes on to the next pair.
    std::unique_ptr<MatchRounds> part = job_.split ? match_->splitOff(kPartRounds) : std::move(match_);
    if (!match_ || match_->roundsLeft() == 0) {
      match_.reset();
      ++next_;
    }
    return part;
  }

  Job& job_;
  std::mutex mutex_;
  // The pair whose rounds are being handed out; guarded by mutex_, as is match_.
  std::size_t next_ = 0;
  std::unique_ptr<MatchRounds> match_;
  // Atomic because the round loop in work reads it without the mutex.
  std::atomic<bool> failed_ = false;
  std::exception_ptr failure_;
};

// The tools' form of the results, for their JSON and table.
::Results internalResults(const Results& results) {
  ::Results internal;
  ::Settings& settings = internal.settings;
  // Scores, standings and kept rounds are not read here, so playAll can use this form to work out
  // the standings themselves.
  settings.seed = results.seed;
  settings.rounds = results.roundsPerPair;
  settings.coreSize = results.rules.coreSize;
  settings.version = std::string(kVersion);
  settings.against = results.against;
  if (results.rules.rules94) {
    const Rules& rules = results.rules;
    // The named hill's row is only the base: settings may have replaced its numbers, so the
    // resolved ones are written over it.
    std::optional<HillSettings> hill = findHill(rules.hill);
    if (hill) {
      hill->coreSize = rules.coreSize;
      hill->maxProcesses = rules.maxProcesses;
      hill->maxCycles = rules.maxCycles;
      hill->maxLength = rules.maxLength;
      hill->minDistance = rules.minDistance;
      hill->pSpaceSize = rules.pSpaceSize;
    }
    settings.hill = hill;
    settings.placementSeed = results.placementSeed;
  }
  std::vector<::Warrior> warriors;
  for (const Warrior& warrior : results.warriors) {
    warriors.push_back(warrior.impl().warrior);
  }
  internal.warriors = warriorEntries(warriors);
  for (const PairResult& pair : results.pairs) {
    ::PairResult entry;
    entry.a = pair.a;
    entry.b = pair.b;
    entry.s = pair.s;
    entry.winsA = pair.winsA;
    entry.winsB = pair.winsB;
    entry.draws = pair.ties;
    entry.instructions = pair.instructions;
    internal.pairs.push_back(entry);
  }
  return internal;
}

// One draw fills the high 32 bits and the other the low 32: draws of 1 and 2 in that order give
// 0x0000000100000002.
std::uint64_t drawnSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

Results playAll(const std::vector<Warrior>& warriors, std::optional<std::size_t> against, const PlayOptions& options) {
  if (warriors.size() < 2) {
    throw Error("a tournament needs at least two warriors");
  }
  const Rules& rules = warriors.front().rules();
  // The resolved rules are compared, not the settings as given, so warriors whose settings were
  // written differently but came to the same rules can meet.
  for (const Warrior& warrior : warriors) {
    if (!(warrior.rules() == rules)) {
      throw Error("the warriors were not assembled for the same settings: " + warriors.front().file() + " and " +
                  warrior.file() + " differ");
    }
  }
  // Rounds are stored as std::int32_t, which sets the limit outside the '94 rules.
  const std::int64_t maxRounds = rules.rules94 ? kMaxRounds94 : INT32_MAX;
  if (options.rounds < 1 || options.rounds > maxRounds) {
    throw Error("rounds: " + std::to_string(options.rounds) + " is not a number of rounds from 1 to " +
                std::to_string(maxRounds));
  }
  if (options.placementSeed) {
    if (!rules.rules94) {
      throw Error("placement seed: needs a hill: the '88-style rules place from each pair's seed");
    }
    if (*options.placementSeed < 1 || *options.placementSeed > kLargestRandom) {
      throw Error("placement seed: " + std::to_string(*options.placementSeed) + " is not a random value from 1 to " +
                  std::to_string(kLargestRandom));
    }
  }
  const Warrior::Impl& first = warriors.front().impl();
  const MatchRules matchRules = MatchRules::chosen(rules.coreSize, first.hill);
  if (!matchRules.canPlace()) {
    throw Error("core size " + std::to_string(rules.coreSize) + " leaves no room to place two programs");
  }

  Results results;
  // The seed used is kept in the results even when it was drawn, so the same tournament can be
  // asked for again.
  results.seed = options.seed ? *options.seed : drawnSeed();
  results.roundsPerPair = static_cast<std::int32_t>(options.rounds);
  results.rules = rules;
  if (options.placementSeed) {
    results.placementSeed = static_cast<std::int32_t>(*options.placementSeed);
  }
  if (against) {
    results.against = static_cast<std::uint32_t>(*against);
  }
  results.warriors = warriors;
  std::vector<const ::Warrior*> internal;
  for (const Warrior& warrior : warriors) {
    internal.push_back(&warrior.impl().warrior);
  }
  // The counts of the steps are kept with the rounds.
  const bool keepRounds = options.perRound || options.statistics;
  const std::vector<Pair> pairs = canonicalPairs(warriors.size(), against);
  for (const Pair& pair : pairs) {
    PairResult result;
    result.a = pair.a;
    result.b = pair.b;
    // A placement seed gives every pair the same s. Otherwise s comes from the tournament's seed
    // and the two warriors.
    result.s = results.placementSeed.value_or(pairSeed(results.seed, *internal[pair.a], *internal[pair.b]));
    results.pairs.push_back(result);
  }
  if (keepRounds) {
    // Checked in 64 bits before the memory is asked for: 34 pairs of 1000000 rounds make 34000000,
    // above the limit of 33554432.
    if (pairs.size() * static_cast<std::uint64_t>(results.roundsPerPair) > kMostKeptRounds) {
      throw Error("the results of " + std::to_string(pairs.size() * static_cast<std::uint64_t>(results.roundsPerPair)) +
                  " rounds are more than the " + std::to_string(kMostKeptRounds) +
                  " that are kept: play fewer, or without per-round results");
    }
    results.rounds.resize(pairs.size() * static_cast<std::size_t>(results.roundsPerPair));
  }

  // hardware_concurrency may return 0 when the number is not known, so at least one thread is
  // used.
  unsigned threads = options.threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : options.threads;
  // The division rounds up: 100 rounds in parts of 32 make (100 + 31) / 32 = 4 parts. Three such
  // pairs make 12, so 16 requested threads become 12 and no core is made that would have nothing
  // to play.
  const std::uint64_t perMatch = static_cast<std::uint64_t>(matchRules.partRounds(kPartRounds, results.roundsPerPair));
  const std::uint64_t parts =
      pairs.size() * ((static_cast<std::uint64_t>(results.roundsPerPair) + perMatch - 1) / perMatch);
  threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, parts));
  Job job{internal, pairs, matchRules, rules, options, results.roundsPerPair, threads > 1, keepRounds, results};
  Schedule schedule(job);
  {
    // Every core is had before any thread starts.
    std::vector<std::unique_ptr<MatchPlayer>> players;
    // Counts from 1 because the calling thread is one of the threads and brings its own core.
    for (unsigned i = 1; i < threads; ++i) {
      players.push_back(matchRules.player(options.statistics));
      if (!players.back()) {
        throw Error("cannot get the memory for " + std::to_string(threads) + " cores of " +
                    std::to_string(rules.coreSize) + " words: try fewer threads");
      }
    }
    MatchPlayer& own = threadPlayer(matchRules, rules);
    // Declared after players, so it is destroyed first: the jthreads join before the cores they
    // use are freed.
    std::vector<std::jthread> workers;
    for (std::unique_ptr<MatchPlayer>& player : players) {
      workers.emplace_back([&schedule, &player] { schedule.guarded(*player); });
    }
    // Guarded like the workers: a stop or failure here must set the flag, or the workers would
    // play on to the end while being joined.
    schedule.guarded(own, true);
  }
  schedule.rethrow();

  // The scores come from the tools' own PairResult, so the scoring formula is not repeated here.
  for (PairResult& pair : results.pairs) {
    ::PairResult internalPair;
    internalPair.winsA = pair.winsA;
    internalPair.winsB = pair.winsB;
    internalPair.draws = pair.ties;
    pair.scoreA = internalPair.scoreA();
    pair.scoreB = internalPair.scoreB();
  }
  for (const ::Standing& standing : ::standings(internalResults(results))) {
    results.standings.push_back(
        Standing{standing.warrior, standing.rank, standing.score, standing.wins, standing.losses, standing.draws});
  }
  return results;
}

}  // namespace

std::string Results::json() const { return toJson(internalResults(*this)); }

std::string Results::table() const { return formatTable(internalResults(*this)); }

Results play(const Warrior& a, const Warrior& b, const PlayOptions& options) {
  return playAll({a, b}, std::nullopt, options);
}

Results roundRobin(const std::vector<Warrior>& warriors, const PlayOptions& options) {
  return playAll(warriors, std::nullopt, options);
}

Results against(const std::vector<Warrior>& warriors, const std::vector<Warrior>& opponents,
                const PlayOptions& options) {
  // playAll's check for two warriors would let an empty side through when the other side has two.
  if (warriors.empty() || opponents.empty()) {
    throw Error("against: needs at least one warrior on each side");
  }
  // One list holds both sides, and its split point goes to playAll: with 2 warriors and 3
  // opponents, indexes 0 and 1 are the first side, 2 to 4 the other.
  std::vector<Warrior> all = warriors;
  all.insert(all.end(), opponents.begin(), opponents.end());
  return playAll(all, warriors.size(), options);
}

}  // namespace zun
