#pragma once

// The replay page of one round of a pair's match, made with Zunwatch's
// recording and page from the two warriors' sources: the round that
// `Zunwatch --hill NAME --seed SEED --round K NEW RESIDENT` writes.

#include <cstdint>
#include <string>

#include "failure.h"
#include "hill_store.h"
#include "warrior.h"

Result<std::string> makeReplayPage(const Rules94& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round);
