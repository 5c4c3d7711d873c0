#pragma once

// What a hill is: the settings it plays by, its size and rounds, its seed,
// and the limits on what it takes. Kept in the hill's database.

#include <cstddef>
#include <cstdint>
#include <string>

struct HillLimits {
  std::size_t maxSourceBytes = 64 * 1024;  // a submission's source
  std::uint32_t perMinute = 10;            // submissions of one client address per minute
  std::uint32_t queueLength = 50;          // submissions waiting at once
};

// Replay pages kept in the database at most, unless `serve` is told
// otherwise: about 25 pages of a long round.
inline constexpr std::uint64_t kDefaultReplayCacheBytes = 64ull << 20;

struct HillConfig {
  std::string title;
  std::string hill;          // the row of the settings table it plays by
  bool hillArithmetic = false;  // sums in sources read as the public hills read them
  std::uint32_t size = 20;   // residents
  std::int32_t rounds = 250; // rounds of each pair's match
  std::uint64_t seed = 0;    // the seed that every pair's seed is derived from
  HillLimits limits;
};
