#pragma once

// Matches of warriors, as Zuntour plays them: a duel of two warriors, a round
// robin (every pair once) or each of some warriors against each of others,
// over N rounds, from a seed, on any number of threads, with the same results
// as Zuntour's for the same warriors, settings and seed, whatever the
// threads. Each call plays on cores of the calling thread and of the threads
// it starts; calls on different threads at once share nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "zun/export.h"
#include "zun/settings.h"
#include "zun/warrior.h"

namespace zun {

struct ZUN_API PlayOptions {
  std::int64_t rounds = 100;  // of each pair's match: 1 ... 2^31 - 1, with a hill at most 1000000
  // The tournament seed (--seed), from which each pair's placements follow;
  // unset: one is drawn and reported in the results.
  std::optional<std::uint64_t> seed;
  // With a hill: the first random value of every pair's match
  // (--placement-seed, 1 ... 2^31 - 2) instead of each pair's own.
  std::optional<std::int64_t> placementSeed;
  unsigned threads = 1;  // 0: one per processor
  // Keep every round's results (Results::rounds; also kept with
  // statistics), at most 2^25 rounds in one call.
  bool perRound = true;
  // Count each warrior's steps in every round (RoundResult::statistics):
  // the battles then run in a counted form of the engine's loop, about a
  // third slower.
  bool statistics = false;
  // When set: asked now and then between two rounds (every few milliseconds)
  // on the thread that made the call; returning true ends the call, which
  // throws zun::Stopped (Python's Ctrl-C).
  std::function<bool()> stopRequested;
};

// What one warrior did in one round, counted from its steps when
// PlayOptions::statistics asks.
struct ZUN_API WarriorStatistics {
  std::uint32_t mostProcesses = 0;     // the most processes it had at once
  std::uint64_t processesCreated = 0;  // processes its SPLs added
  std::uint32_t wordsWritten = 0;      // distinct addresses it wrote
  std::uint32_t wordsExecuted = 0;     // distinct addresses it executed
};

enum class Outcome : std::uint8_t { FirstWins, SecondWins, Tie };

struct ZUN_API RoundResult {
  std::uint32_t pair = 0;               // index into Results::pairs
  std::int32_t round = 0;               // from 0
  std::array<std::uint32_t, 2> load{};  // load addresses of Program #1 and #2
  int first = 0;                        // the program that moved first (0: Program #1)
  Outcome outcome = Outcome::Tie;
  std::uint32_t instructions = 0;  // executed in the round
  std::array<bool, 2> alive{};     // which programs had processes at the end
  std::array<int, 2> place{};      // 1 for the winner (both for a tie), 2 for the loser
  // What follows from the round's end, at no cost, by program: the
  // processes each had at the end; the round's executions when it lost its
  // last process (-1 when it survived); its survival share, the sum over the
  // round's executions of 1 / the warriors alive, while it was alive.
  std::array<std::uint32_t, 2> processesAtEnd{};
  std::array<std::int64_t, 2> deathStep{};
  std::array<double, 2> survivalShare{};
  // With PlayOptions::statistics: the counts of each program's steps.
  std::optional<std::array<WarriorStatistics, 2>> statistics;

  int survivors() const { return (alive[0] ? 1 : 0) + (alive[1] ? 1 : 0); }
};

struct ZUN_API PairResult {
  std::uint32_t a = 0;  // Program #1, an index into Results::warriors
  std::uint32_t b = 0;
  std::int32_t s = 0;  // the first random value of its placements
  std::uint64_t winsA = 0;
  std::uint64_t winsB = 0;
  std::uint64_t ties = 0;
  std::uint64_t scoreA = 0;
  std::uint64_t scoreB = 0;
  std::uint64_t instructions = 0;
};

struct ZUN_API Standing {
  std::uint32_t warrior = 0;
  std::uint32_t rank = 0;  // from 1; equal scores share a rank
  std::uint64_t score = 0;
  std::uint64_t wins = 0;
  std::uint64_t losses = 0;
  std::uint64_t ties = 0;
};

struct ZUN_API Results {
  std::uint64_t seed = 0;
  std::int32_t roundsPerPair = 0;
  Rules rules;
  std::optional<std::int32_t> placementSeed;
  std::optional<std::uint32_t> against;  // index of the first warrior of the second group
  std::vector<Warrior> warriors;
  std::vector<PairResult> pairs;    // in Zuntour's order
  std::vector<Standing> standings;  // best first
  std::vector<RoundResult> rounds;  // by pair, then round (PlayOptions::perRound)

  // Zuntour's JSON document of these results (--json).
  std::string json() const;
  // Zuntour's table (without its speed line).
  std::string table() const;
};

// The match of `a` (Program #1) and `b`. All warriors of a call must have
// been assembled with the same settings. Throws zun::Error for options or
// warriors that make no match.
ZUN_API Results play(const Warrior& a, const Warrior& b, const PlayOptions& options = {});

// Every pair of `warriors` once, in Zuntour's order.
ZUN_API Results roundRobin(const std::vector<Warrior>& warriors, const PlayOptions& options = {});

// Each of `warriors` against each of `opponents` (Zuntour's --against): the
// results list the warriors, then the opponents.
ZUN_API Results against(const std::vector<Warrior>& warriors, const std::vector<Warrior>& opponents,
                        const PlayOptions& options = {});

}  // namespace zun
