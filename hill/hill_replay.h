#pragma once

// The replay page of one round of a pair's match, made with Zunwatch's
// recording and page from the two warriors' sources: the round that
// `Zunwatch --hill NAME --seed SEED --round K NEW RESIDENT` writes.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "hill_store.h"
#include "match94.h"
#include "warrior.h"

// When neither warrior holds an STP, round K starts from its placement
// directly (the random value of round K and the result cell that the
// pair's outcome of round K - 1 gives), at the cost of one round whatever
// K is. Otherwise the rounds before it are played, until `stop` (if set)
// becomes true, which gives a failure.
//
// When a warrior holds an STP, the rounds before K are played from `from`,
// a checkpoint of the match kept by the evaluation (at most
// kCheckpointEvery rounds before K), else from round 0.
Result<std::string> makeReplayPage(const PlaySettings& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round,
                                   const std::optional<std::string>& from = std::nullopt,
                                   const std::atomic<bool>* stop = nullptr);

// The evaluation keeps a checkpoint of a match every this many rounds, for
// the pairs whose replays need the rounds before them.
inline constexpr std::int32_t kCheckpointEvery = 250;

// A checkpoint as the database keeps it (32-bit little-endian numbers), and
// back; nothing for a text that is no checkpoint.
std::string encodeCheckpoint(const Match94Checkpoint& checkpoint);
std::optional<Match94Checkpoint> decodeCheckpoint(std::string_view text);

// Whether a warrior's words hold an STP, the only instruction that changes
// the P-space cells that a later round reads (no STP can appear in a core
// where neither warrior loaded one).
bool storesPSpace(const Warrior& warrior);
