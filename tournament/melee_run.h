#pragma once

// Battles of many warriors for Zuntour --melee: one battle of all the named
// warriors, or a tournament of battles of K of them (every K-subset once, or
// a reproducible sample), each for the same rounds; their results, the
// standings by points, and the forms they take (table, JSON, CSV).
//
// Threads never change a result: a battle whose rounds may read P-space (a
// warrior holds an LDP) is played in order on one thread; the rounds of any
// other are spread over the threads in blocks, each placed from the
// battle's random value alone; a tournament's battles are spread whole.
// The rounds log comes in order of battles and rounds whatever the threads.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"
#include "hill_settings.h"
#include "melee_match.h"
#include "results.h"
#include "warrior.h"

// The most battles of a tournament of melees that are played as every
// K-subset; more are sampled (--melees).
inline constexpr std::uint64_t kMostEverySubset = 2000;

struct MeleeSettings {
  std::uint64_t seed = 0;
  std::int32_t rounds = 0;
  std::uint32_t coreSize = 0;
  // The settings played by (their core size the run's) and the first random
  // value of every battle (--placement-seed), if given.
  HillSettings hill;
  std::optional<std::int32_t> placementSeed;
  std::string scoreFormula;
  // Warriors of each battle of a tournament of melees; unset for one battle
  // of all.
  std::optional<std::uint32_t> meleeSize;
  // Battles asked for with --melees when the subsets are sampled.
  std::optional<std::uint64_t> melees;
  std::string version;
  // Set in the results of one shard of a tournament of melees.
  std::optional<Shard> shard;
  bool operator==(const MeleeSettings&) const = default;
};

// One battle and what each of its warriors made of it.
struct MeleeBattle {
  std::uint64_t index = 0;              // in the run's list of battles
  std::vector<std::uint32_t> warriors;  // indices of the run's warriors, in the order they were named
  std::int32_t s = 0;                   // its first random value
  std::vector<MeleeTally> tallies;      // by place in `warriors`
  std::uint64_t instructions = 0;
};

struct MeleeResults {
  MeleeSettings settings;
  std::vector<WarriorEntry> warriors;
  std::vector<MeleeBattle> battles;
};

// The battles of a run: all warriors once, or the K-subsets of a tournament
// of melees (each in the order named): all of them when there are at most
// kMostEverySubset, else `sample` subsets drawn from the seed, each once.
std::vector<std::vector<std::uint32_t>> meleeBattles(std::uint32_t warriors, std::optional<std::uint32_t> meleeSize,
                                                     std::uint64_t sample, std::uint64_t seed);
// How many K-subsets of n warriors there are, or nothing above 2^63.
std::optional<std::uint64_t> subsetCount(std::uint32_t n, std::uint32_t k);

struct MeleePlan {
  HillSettings settings;
  std::vector<std::int64_t> points;  // by S, 0 ... K
  std::int32_t rounds = 0;
  std::uint64_t seed = 0;
  std::optional<std::int32_t> placementSeed;
  unsigned threads = 1;
  // When set and it becomes true, the battles stop between two rounds and
  // what playMelees returns is incomplete (the caller that stops it drops it).
  const std::atomic<bool>* stop = nullptr;

  bool stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

// Told of the rounds log's lines, in order, a block at a time.
using MeleeLog = std::function<void(std::string_view lines)>;

// Plays the battles; a failure when memory for a core cannot be had. What a
// thread throws (std::bad_alloc, the log's exception) stops the run and is
// thrown here once every thread has ended.
Result<std::vector<MeleeBattle>> playMelees(const std::vector<Warrior>& warriors,
                                            const std::vector<std::vector<std::uint32_t>>& battles,
                                            const MeleePlan& plan, const MeleeLog& log = {});

// The rounds log's line of one round of a battle of all the run's warriors
// (their indices, in the order named), with its newline.
std::string meleeRoundLine(const std::vector<std::uint32_t>& warriors, const MeleeSetup& setup,
                           const MeleeResult& result);

struct MeleeStanding {
  std::uint32_t warrior = 0;
  std::uint32_t rank = 0;
  MeleeTally total;  // survivedWith by S (1 ... K)
  std::int64_t rounds() const;
};

// Every warrior's sums over the battles, ranked by points (ties share a
// rank, in the order named).
std::vector<MeleeStanding> meleeStandings(const MeleeResults& results);

std::string formatMeleeTable(const MeleeResults& results);
void writeMeleeJson(const MeleeResults& results, const std::function<void(std::string_view)>& sink);
void writeMeleeCsv(const MeleeResults& results, const std::function<void(std::string_view)>& sink);

// Reads results that writeMeleeJson wrote; nothing when `text` is not such
// a document (then `error` says why).
struct ParsedMelee {
  std::optional<MeleeResults> results;
  std::string error;
};
ParsedMelee parseMeleeJson(const std::string& text);
// Whether a result document is a melee's (its settings say "melee": true).
bool isMeleeJson(const std::string& text);

// The results of one run from those of its shards (`names` label the
// messages): the same settings and warriors, shards 1 ... N of one N, each
// battle once. A failure's line is a complete message.
Result<MeleeResults> mergeMeleeShards(std::vector<MeleeResults> shards, const std::vector<std::string>& names);
