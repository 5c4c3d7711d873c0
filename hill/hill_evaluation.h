#pragma once

// The evaluation of one submission: its warrior plays every resident (it is
// Program #1, the resident Program #2) for the hill's rounds by the hill's
// settings, each pair's seed derived from the hill's seed as Zuntour derives
// it, on worker threads; then everything is written in one transaction.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hill_store.h"
#include "warrior.h"

struct EvaluationReport {
  SubmissionRow submission;
  bool rejected = false;
  std::string message;  // why it was rejected
  EvaluationResult result;
  std::uint32_t pairs = 0;
};

// Evaluates the oldest waiting submission; nothing when none waits.
// `starting` is called once it is chosen, before the matches are played.
// When `stop` becomes true during the matches, nothing is written and
// nothing is returned. Throws when the database fails or the matches cannot
// be played; the submission then stays waiting.
std::optional<EvaluationReport> evaluateNext(HillStore& store, const PlaySettings& rules, unsigned threads,
                                             const std::function<void(const SubmissionRow&)>& starting = {},
                                             const std::atomic<bool>* stop = nullptr);

// The letter of a round's outcome in PairRow::outcomes.
char outcomeLetter(int outcome);
