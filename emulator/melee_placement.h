#pragma once

// Where the warriors of a battle of three or more are loaded, as the
// public hills place them. Warrior 0 (the first named) always sits at
// address 0; the others are drawn from the battle's random value, which
// every draw first moves on and then uses, so that the value a round starts
// from places nobody itself and a round's places follow from it alone.
//
// Two methods, the second taken only when the first gives up:
//
//   1. Draw each place in turn in minDistance ... coreSize - minDistance and
//      keep it unless it lies closer than minDistance to a place already
//      kept (the plain difference of the two addresses: none of them is
//      near address 0's other side, so the ring's wrap never matters).
//      A place that conflicts is drawn again, 20 times over the whole
//      round; after that the placement goes back to the warrior it
//      conflicted with, at most 4 times, and the next conflict gives up.
//   2. Draw W - 1 offsets into the room that W gaps of minDistance leave,
//      sort them, spread them minDistance apart, then shuffle the places
//      among warriors 1 ... W - 1.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "placement.h"
#include "rules.h"

inline constexpr std::uint32_t kMostWarriors = rules::kMostWarriors;

// Why no battle of `warriors` fits a core of coreSize words kept minDistance
// apart, or nothing: 1 ... kMostWarriors warriors, and for three or more a
// core of at least warriors x minDistance words.
std::optional<std::string> meleeFault(std::uint32_t warriors, std::uint32_t coreSize, std::uint32_t minDistance);

// The load address of each of `warriors` (3 or more, with no meleeFault)
// warriors, warrior 0's first; `random` moves on by every draw.
std::vector<std::uint32_t> placeMelee(Placement& random, std::uint32_t warriors, std::uint32_t coreSize,
                                      std::uint32_t minDistance);

// The same with the draws left open: draw() returns the next random value
// (0 ... 2^31 - 2) and is called once for each draw, in order.
template <class Draw>
std::vector<std::uint32_t> placeMeleeWith(Draw draw, std::uint32_t warriors, std::uint32_t coreSize,
                                          std::uint32_t minDistance);

// ---------------------------------------------------------------------------

namespace melee_placement_detail {

inline constexpr int kTries = 20;
inline constexpr int kRestarts = 4;

inline std::uint32_t drawn(std::int32_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace melee_placement_detail

template <class Draw>
std::vector<std::uint32_t> placeMeleeWith(Draw draw, std::uint32_t warriors, std::uint32_t coreSize,
                                          std::uint32_t minDistance) {
  using namespace melee_placement_detail;
  std::vector<std::uint32_t> places(warriors, 0);

  // The first method.
  const std::uint32_t span = coreSize - 2 * minDistance + 1;
  int tries = kTries;
  int restarts = kRestarts;
  bool placed = true;
  for (std::uint32_t k = 1; k < warriors;) {
    places[k] = minDistance + drawn(draw()) % span;
    std::uint32_t conflict = k;
    for (std::uint32_t i = 1; i < k; ++i) {
      const std::uint32_t gap = places[k] > places[i] ? places[k] - places[i] : places[i] - places[k];
      if (gap < minDistance) {
        conflict = i;
        break;
      }
    }
    if (conflict == k) {
      ++k;
    } else if (restarts == 0) {
      placed = false;
      break;
    } else if (tries == 0) {
      k = conflict;
      --restarts;
      tries = kTries;
    } else {
      --tries;
    }
  }
  if (placed) {
    return places;
  }

  // The second method, from where the first left the random value. The
  // sorted offsets sit in places[1 ... k - 1]; an offset equal to one
  // already there goes before it.
  const std::uint32_t room = coreSize - minDistance * warriors + 1;
  for (std::uint32_t k = 1; k < warriors; ++k) {
    const std::uint32_t offset = drawn(draw()) % room;
    std::uint32_t at = k;
    while (at > 1 && places[at - 1] >= offset) {
      places[at] = places[at - 1];
      --at;
    }
    places[at] = offset;
  }
  for (std::uint32_t k = 1; k < warriors; ++k) {
    places[k] += minDistance * k;
  }
  for (std::uint32_t i = 1; i < warriors; ++i) {
    const std::uint32_t j = i + drawn(draw()) % (warriors - i);
    std::swap(places[i], places[j]);
  }
  return places;
}
