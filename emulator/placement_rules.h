#pragma once

// The placement algorithm with its source of random numbers left open, so
// that the retry rules can be exercised with chosen draws.

#include <array>
#include <cstdint>

#include "rules.h"

// Redraws of one slot before the placement is started over from the slot it
// conflicts with, and how often it is started over.
inline constexpr std::int32_t kInnerRetries = 30;
inline constexpr std::int32_t kOuterRetries = 10;

// Fixes slot round mod 2 of `addresses` at 0 and draws the other slot, in
// 100 ... coreSize - 100 for a core of at least 200 words, from `draw()`
// values. A drawn address conflicts with an earlier slot closer than
// rules::kMinimumDistance (100) to it; the 311th conflict of a call makes it
// return false.
//
// For core sizes below 199 (rules::kPlacementMargin) the unsigned range
// coreSize - 199 wraps around to a value above every drawn value, so the
// address is the drawn value plus 100 and the load reduces it modulo the core
// size. A core size of 199 leaves no range at all: the call returns false
// without drawing.
template <class Draw>
bool placeLoadAddresses(std::int32_t round, std::uint32_t coreSize, std::array<std::uint32_t, 2>& addresses,
                        Draw draw) {
  constexpr auto kDistance = static_cast<std::uint32_t>(rules::kMinimumDistance);
  const std::uint32_t range = coreSize - rules::kPlacementMargin;
  if (range == 0) {
    return false;
  }
  // The parity of the round, also for a negative one.
  const std::size_t fixed = static_cast<std::uint32_t>(round) & 1u;
  addresses[fixed] = 0;

  std::int32_t innerRetries = kInnerRetries;
  std::int32_t outerRetries = kOuterRetries;
  std::size_t i = 0;
  while (i < addresses.size()) {
    if (i == fixed) {
      ++i;
      continue;
    }
    const std::uint32_t address = static_cast<std::uint32_t>(draw()) % range + kDistance;
    addresses[i] = address;

    std::size_t conflict = i;
    for (std::size_t j = 0; j < i; ++j) {
      const std::int64_t distance =
          static_cast<std::int64_t>(static_cast<std::int32_t>(address)) - static_cast<std::int32_t>(addresses[j]);
      if (distance > -rules::kMinimumDistance && distance < rules::kMinimumDistance) {
        conflict = j;
        break;
      }
    }
    if (conflict == i) {
      ++i;
      continue;
    }
    if (outerRetries == 0) {
      return false;
    }
    if (innerRetries > 0) {
      --innerRetries;
    } else {
      --outerRetries;
      innerRetries = kInnerRetries;
      i = conflict;
    }
  }
  return true;
}
