#pragma once

#include <cstdint>

// The placement generator: Park and Miller's minimal standard generator
// (16807 x mod 2^31 - 1). Its seed is the C library generator's next value,
// taken at the first call in the process; every later call continues from
// randomState. Returns a value in 0 ... 2147483646.
std::int32_t nextRandom();

// Chooses the load addresses of a round: the slot round mod 2 is fixed at
// address 0 and the other is drawn at least 100 words away from it in both
// directions around a core of placementCoreSize words. Returns false when no
// such address was found within the retry limits, and for a core size of 199,
// for which no address can be drawn.
bool placePrograms(std::int32_t round);
