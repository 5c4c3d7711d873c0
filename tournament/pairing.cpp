/*
 * Lists the pairs of a tournament in one fixed order and divides that order into shards. The walk
 * numbers the pairs from 0 and keeps those that the shard holds; the full list is the same walk
 * with shard 1/1, and a formula gives its length in advance. The arithmetic divides by the shard's
 * count, so a shard needs 1 <= index <= count, which is what parsing enforces.
 */
#include "pairing.h"

#include <charconv>

std::vector<Pair> canonicalPairs(std::size_t count, std::optional<std::size_t> against) {
  return shardPairs(count, against, Shard{1, 1});
}

std::vector<Pair> shardPairs(std::size_t count, std::optional<std::size_t> against, const Shard& shard) {
  std::vector<Pair> pairs;
  // The share of this shard when pairs are dealt out in turn: 10 pairs in 3 shards give (10+2)/3 =
  // 4, (10+1)/3 = 3 and (10+0)/3 = 3.
  pairs.reserve((pairCount(count, against) + shard.count - shard.index) / shard.count);
  std::size_t index = 0;
  const auto visit = [&](std::size_t a, std::size_t b) {
    // The index advances for skipped pairs too, so all shards number the pairs alike.
    if (shard.holds(index++)) {
      pairs.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    }
  };
  if (against) {
    for (std::size_t a = 0; a < *against; ++a) {
      for (std::size_t b = *against; b < count; ++b) {
        visit(a, b);
      }
    }
    return pairs;
  }
  // With b outermost, one more program only appends pairs: (0,1), (0,2), (1,2), then (0,3) and so
  // on, and earlier pairs keep their index.
  for (std::size_t b = 1; b < count; ++b) {
    for (std::size_t a = 0; a < b; ++a) {
      visit(a, b);
    }
  }
  return pairs;
}

std::size_t pairCount(std::size_t count, std::optional<std::size_t> against) {
  if (against) {
    // The comparison keeps the unsigned subtraction from wrapping. With 5 programs and against = 3
    // there are 3 * 2 = 6 pairs.
    return *against < count ? *against * (count - *against) : 0;
  }
  return count < 2 ? 0 : count * (count - 1) / 2;
}

namespace {

std::optional<std::uint32_t> parseCount(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so 3x, a sign or a blank is refused, as is a value beyond
  // 32 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<Shard> parseShard(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto index = parseCount(text.substr(0, slash));
  const auto count = parseCount(text.substr(slash + 1));
  // A count of 0 fails here too, since no index of at least 1 is within it. In 1/2/3 the second
  // part is 2/3, which parseCount has already refused.
  if (!index || !count || *index < 1 || *index > *count) {
    return std::nullopt;
  }
  return Shard{*index, *count};
}

std::string shardText(const Shard& shard) { return std::to_string(shard.index) + "/" + std::to_string(shard.count); }
