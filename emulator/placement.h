#pragma once

#include <array>
#include <cstdint>

// Where the two programs of a round start: Park and Miller's minimal
// standard generator (16807 x mod 2^31 - 1) with the placement rules of
// placement_rules.h. Each Placement holds its own generator state, so that
// any number of matches can draw independent sequences.
class Placement {
 public:
  // The state is the generator's last value: the first draw is the value
  // that follows `seed`. A seed of 0 gives 0 forever.
  explicit Placement(std::int32_t seed) : state_(seed) {}

  // The next value of the generator, in 0 ... 2147483646.
  std::int32_t next();
  // Moves the generator on by `count` values at once, as `count` calls of
  // next() would.
  void skip(std::uint64_t count);

  // Chooses the two load address slots of a round: slot round mod 2 is fixed
  // at address 0 and the other is drawn at least kMinimumDistance words away
  // from it in both directions around a core of coreSize words. Returns false
  // when no such address was found within the retry limits, and for a core
  // size of kPlacementMargin, for which no address can be drawn.
  bool place(std::int32_t round, std::uint32_t coreSize, std::array<std::uint32_t, 2>& slots);

  std::int32_t state() const { return state_; }

 private:
  std::int32_t state_;
};
