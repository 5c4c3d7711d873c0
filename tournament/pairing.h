#pragma once

// Which pairs a tournament plays, in its canonical order, and how that order
// is split into shards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Two warriors, by their index in the tournament's list; `a` is Program #1.
struct Pair {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  bool operator==(const Pair&) const = default;
};

// Every pair once, for `count` warriors (`against` unset), or each warrior
// before index `against` with each warrior from it on. The order is chosen
// so that appending warriors appends pairs:
// - a round robin takes b = 1, 2, ... and, for each, a = 0 ... b - 1;
// - "--against" takes a = 0 ... against - 1 and, for each, every b from
//   `against` on.
std::vector<Pair> canonicalPairs(std::size_t count, std::optional<std::size_t> against);

// Shard I of N (1 <= I <= N) holds the pairs whose index in the canonical
// order is I - 1 modulo N.
struct Shard {
  std::uint32_t index = 1;
  std::uint32_t count = 1;
  bool holds(std::size_t pairIndex) const { return pairIndex % count == index - 1; }
  bool operator==(const Shard&) const = default;
};

// The pairs of one shard, in canonical order: the k-th has the index
// shard.index - 1 + k * shard.count. Only these are held, never the list of
// every pair of the tournament.
std::vector<Pair> shardPairs(std::size_t count, std::optional<std::size_t> against, const Shard& shard);

// How many pairs canonicalPairs gives.
std::size_t pairCount(std::size_t count, std::optional<std::size_t> against);

// Reads "I/N"; nothing unless both are decimal numbers with 1 <= I <= N.
std::optional<Shard> parseShard(std::string_view text);
std::string shardText(const Shard& shard);
