#pragma once

// The replay page of one round of a pair's match, made with Zunwatch's
// recording and page from the two warriors' sources: the round that
// `Zunwatch --hill NAME --seed SEED --round K NEW RESIDENT` writes.

#include <atomic>
#include <cstdint>
#include <string>

#include "failure.h"
#include "hill_store.h"
#include "warrior.h"

// When neither warrior holds an STP, round K starts from its placement
// directly (the random value of round K and the result cell that the
// pair's outcome of round K - 1 gives), at the cost of one round whatever
// K is. Otherwise the rounds before it are played, until `stop` (if set)
// becomes true, which gives a failure.
Result<std::string> makeReplayPage(const Rules94& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round,
                                   const std::atomic<bool>* stop = nullptr);

// Whether a warrior's words hold an STP, the only instruction that changes
// the P-space cells that a later round reads (no STP can appear in a core
// where neither warrior loaded one).
bool storesPSpace(const Warrior& warrior);
