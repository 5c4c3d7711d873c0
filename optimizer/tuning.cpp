/*
 * Works out where a tuning run stands from the results stored per candidate. The choice of a
 * stage's candidates is not stored: stageCandidates makes it afresh from the tallies of the stage
 * before, and stageComplete and currentStage build on that answer. ranking orders the candidates
 * by how far they got and then by result. mergeShards joins the states of separately played shards
 * into one state without a shard, on which the same methods work.
 */
#include "tuning.h"

#include <algorithm>

#include "placement.h"

Tally total(const StagePlay& play) {
  Tally sum;
  for (const Tally& tally : play) {
    sum += tally;
  }
  return sum;
}

// The race keeps the seed as given, and the validation moves it on by the full number of rounds.
// With 250 rounds it starts from the value reached after 250 steps, where a 251st round would have
// begun.
std::int32_t TuningSettings::stagePlacementSeed(std::size_t stage) const {
  if (!isValidation(stage)) {
    return placementSeed;
  }
  // Each round of a '94 match moves the random value on by one.
  Placement generator(placementSeed);
  generator.skip(static_cast<std::uint64_t>(rounds));
  return generator.state();
}

// `stages` must not be empty, since racing - 1 would wrap around. With two race stages and a
// validation, a candidate that played one stage gets stage 0 and no validation; one that played
// three gets stage 1, with `race` from stages[1] and `validation` from stages[2].
CandidateScores candidateScores(const TuningSettings& settings, const std::vector<StagePlay>& stages) {
  CandidateScores scores;
  const std::size_t racing = std::min(stages.size(), settings.racingStages());
  scores.stage = racing - 1;
  scores.race = total(stages[racing - 1]);
  if (stages.size() > racing) {
    scores.validation = total(stages[racing]);
  }
  return scores;
}

std::vector<std::uint64_t> Tuning::stageCandidates(std::size_t stage) const {
  std::vector<std::uint64_t> candidates;
  if (stage == 0) {
    const std::uint64_t size = grid().size();
    candidates.reserve(size);
    for (std::uint64_t i = 0; i < size; ++i) {
      candidates.push_back(i);
    }
    return candidates;
  }
  for (const auto& [index, stages] : played) {
    // A size of at least `stage` means that stage - 1 has a result, which the comparison below
    // reads.
    if (stages.size() >= stage) {
      candidates.push_back(index);
    }
  }
  // Fewer candidates may be left than the plan asks for, as when some were skipped: a plan of 20
  // with 17 played keeps 17, so the iterator below stays within the vector.
  const auto keep = std::min<std::uint64_t>(settings.stages[stage].candidates, candidates.size());
  const auto better = [&](std::uint64_t a, std::uint64_t b) {
    // Compares on stage - 1 even for candidates that have played further since, so the choice does
    // not shift while this stage is being played.
    return ranksBefore(total(played.at(a)[stage - 1]), a, total(played.at(b)[stage - 1]), b);
  };
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep), candidates.end(),
                    better);
  candidates.resize(keep);
  // The best are known by now; callers get them by increasing index, not by rank.
  std::sort(candidates.begin(), candidates.end());
  return candidates;
}

bool Tuning::stageComplete(std::size_t stage, const std::vector<std::uint64_t>& candidates) const {
  return std::all_of(candidates.begin(), candidates.end(), [&](std::uint64_t index) {
    const auto found = played.find(index);
    // Stages count from 0, so a candidate has played stage 1 once it holds two results. An empty
    // list of candidates counts as complete.
    return (found != played.end() && found->second.size() > stage) || skipped.contains(index);
  });
}

std::optional<std::size_t> Tuning::currentStage() const {
  for (std::size_t stage = 0; stage < settings.stages.size(); ++stage) {
    // Going up from stage 0 and stopping at the first gap means that stageCandidates is asked
    // about a stage only when the one before it is complete, as it requires.
    if (!stageComplete(stage, stageCandidates(stage))) {
      return stage;
    }
  }
  return std::nullopt;
}

std::vector<std::uint64_t> Tuning::ranking() const {
  std::vector<std::uint64_t> order;
  for (const auto& [index, stages] : played) {
    order.push_back(index);
  }
  std::sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    const std::vector<StagePlay>& x = played.at(a);
    const std::vector<StagePlay>& y = played.at(b);
    // Tallies of different stages cover different numbers of rounds, so they are not compared: a
    // candidate with three stages comes before one with two, whatever their scores.
    if (x.size() != y.size()) {
      return x.size() > y.size();
    }
    return ranksBefore(total(x.back()), a, total(y.back()), b);
  });
  return order;
}

Result<Tuning> mergeShards(std::vector<Tuning> shards, const std::vector<std::string>& names) {
  const auto fault = [&](std::size_t i, const std::string& message) {
    return Failure{{names[i] + ": error: " + message}};
  };
  // Every file is checked for a shard before the loops below read settings.shard without asking.
  // `shards` must hold at least one state, and `names` one name for each.
  for (std::size_t i = 0; i < shards.size(); ++i) {
    if (!shards[i].settings.shard) {
      return fault(i, "not the results of a shard (no settings.shard): run each shard with --shard I/N");
    }
  }
  const TuningSettings& first = shards.front().settings;
  const std::uint32_t count = first.shard->count;
  std::vector<std::optional<std::size_t>> holders(count);
  Tuning merged;
  merged.settings = first;
  // The merged state stands for the whole run, so it carries no shard.
  merged.settings.shard.reset();
  merged.settings.shardStage = 0;
  for (std::size_t i = 0; i < shards.size(); ++i) {
    Tuning& shard = shards[i];
    if (shard.settings.shard->count != count || shard.settings.shardStage != first.shardStage) {
      return fault(i, "shard " + shardText(*shard.settings.shard) + " of stage " +
                          std::to_string(shard.settings.shardStage + 1) + ", not of the " + std::to_string(count) +
                          " shards of stage " + std::to_string(first.shardStage + 1) + " in " + names.front());
    }
    TuningSettings settings = shard.settings;
    settings.shard.reset();
    settings.shardStage = 0;
    const TuningSettings& mergedSettings = merged.settings;
    // A setting left out of this comparison may differ between shards unnoticed, so a new one that
    // affects play belongs here too.
    const bool same = settings.version == mergedSettings.version &&
                      settings.warriorFile == mergedSettings.warriorFile &&
                      settings.sourceHash == mergedSettings.sourceHash &&
                      settings.variations == mergedSettings.variations && settings.byEqu == mergedSettings.byEqu &&
                      settings.bench == mergedSettings.bench && settings.melee == mergedSettings.melee &&
                      settings.scoreFormula == mergedSettings.scoreFormula && settings.seed == mergedSettings.seed &&
                      settings.placementSeed == mergedSettings.placementSeed &&
                      settings.rounds == mergedSettings.rounds && settings.validated == mergedSettings.validated &&
                      settings.stages == mergedSettings.stages &&
                      settings.hill.hill == mergedSettings.hill.hill &&
                      settings.hill.hillOnly() == mergedSettings.hill.hillOnly() &&
                      settings.hill.coreSize == mergedSettings.hill.coreSize &&
                      settings.hill.hillArithmetic == mergedSettings.hill.hillArithmetic &&
                      settings.hill.cArithmetic == mergedSettings.hill.cArithmetic;
    if (!same) {
      return fault(i, "not a shard of the same run as " + names.front() +
                          " (its warrior, values, benchmark or settings differ)");
    }
    const std::uint32_t index = shard.settings.shard->index;
    // Shards count from 1 and holders from 0. parseTuning lets through only indexes from 1 to the
    // count, and the count was compared above, so the access is in range.
    if (holders[index - 1]) {
      return fault(i, "holds shard " + shardText(*shard.settings.shard) + ", as " + names[*holders[index - 1]] +
                          " does");
    }
    holders[index - 1] = i;
    for (auto& [candidate, stages] : shard.played) {
      auto [at, added] = merged.played.emplace(candidate, stages);
      if (!added) {
        // Shards share the stages played before theirs; one that got further
        // with a candidate has played the stage the other has not.
        std::vector<StagePlay>& kept = at->second;
        // With two stages kept and three in this shard, the first two must be equal, and then the
        // longer list replaces the shorter.
        const std::size_t common = std::min(kept.size(), stages.size());
        if (!std::equal(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(common), stages.begin())) {
          return fault(i, "differs from " + names.front() + " on candidate " + std::to_string(candidate));
        }
        if (stages.size() > kept.size()) {
          kept = std::move(stages);
        }
      }
    }
    // Where both hold the same index, map::merge keeps the entry already in `merged`.
    merged.skipped.merge(shard.skipped);
  }
  // Duplicates were refused above, so what remains is to find gaps: files for shards 1 and 3 of 3
  // end here with shard 2 reported.
  for (std::uint32_t index = 1; index <= count; ++index) {
    if (!holders[index - 1]) {
      return Failure{{"Zunopt: error: shard " + shardText(Shard{index, count}) + " of stage " +
                      std::to_string(first.shardStage + 1) + " is missing"}};
    }
  }
  return merged;
}

std::uint64_t textHash(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    // The cast keeps a byte above 127 from being sign-extended where char is signed, which would
    // flip the upper bits of the hash and make it depend on the platform.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}
