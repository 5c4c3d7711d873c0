#pragma once

// The state of one tuning run, which its JSON holds whole: the settings it
// was started with, and what every candidate played so far in each stage.
// A run goes on from it (--resume), its shards are merged from it, and a run
// that finished holds the same state however it was played.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hill_options.h"
#include "pairing.h"
#include "racing.h"
#include "results.h"
#include "variation.h"

struct TuningSettings {
  std::string version;
  // The warrior tuned: its path as given, its ;name, and the FNV-1a hash of
  // its bytes, which a resumed run checks.
  std::string warriorFile;
  std::string warriorName;
  std::uint64_t sourceHash = 0;
  std::vector<Variation> variations;
  // Per variation: true where the source defines the name with EQU.
  std::vector<bool> byEqu;
  std::vector<WarriorEntry> bench;
  // --melee: each candidate plays one battle of it and all the benchmark
  // warriors (WARRIORS their number), scored by scoreFormula (the default
  // formula unless --score-formula gave another); a stage's play is then
  // one tally, the candidate's in that battle.
  bool melee = false;
  std::string scoreFormula;
  // --hill and the single values as given (placementSeed: as given too).
  HillOptions hill;
  std::uint64_t seed = 0;
  // The first random value of every match: every candidate meets every
  // benchmark warrior at the same places in the same round.
  std::int32_t placementSeed = 1;
  std::int32_t rounds = 0;  // of the last stage
  // The candidates validated, as asked (0: none); the stages then end with
  // the validation stage (tuningPlan).
  std::uint64_t validated = 0;
  std::vector<Stage> stages;
  // Set in the results of one shard: the shard, and the stage it played.
  std::optional<Shard> shard;
  std::size_t shardStage = 0;

  // The stages of the race, before the validation stage if there is one.
  std::size_t racingStages() const { return stages.size() - (validated > 0 ? 1 : 0); }
  bool isValidation(std::size_t stage) const { return validated > 0 && stage + 1 == stages.size(); }
  // The first random value of every match of stage `stage`: placementSeed
  // for the race, so that each stage plays the first rounds of the same
  // placements; for the validation, the random value that follows the
  // rounds of the last stage, so that it plays on placements of the same
  // sequence that no stage used.
  std::int32_t stagePlacementSeed(std::size_t stage) const;
};

// One stage played by one candidate: a tally per benchmark warrior.
using StagePlay = std::vector<Tally>;

Tally total(const StagePlay& play);

// What a candidate's stages played, as the reports show it: its last stage
// of the race (from 0) and what it gave, and its validation once played.
struct CandidateScores {
  std::size_t stage = 0;
  Tally race;
  std::optional<Tally> validation;
};
CandidateScores candidateScores(const TuningSettings& settings, const std::vector<StagePlay>& stages);

struct Tuning {
  TuningSettings settings;
  // By candidate index: the stages played, in order.
  std::map<std::uint64_t, std::vector<StagePlay>> played;
  // By candidate index: why it did not assemble.
  std::map<std::uint64_t, std::string> skipped;

  Grid grid() const { return Grid(settings.variations); }
  // The candidates of stage `stage`, by index, in increasing order: every
  // candidate for the first stage; for a later one, the best of those that
  // played the one before (which must be complete).
  std::vector<std::uint64_t> stageCandidates(std::size_t stage) const;
  // Whether every candidate of the stage has played it or was skipped.
  bool stageComplete(std::size_t stage, const std::vector<std::uint64_t>& candidates) const;
  // The first stage not complete; nothing once the run is finished.
  std::optional<std::size_t> currentStage() const;
  // The candidates played, best first: those that got furthest, then by
  // ranksBefore on their last stage (the validation, for those validated).
  std::vector<std::uint64_t> ranking() const;
};

// Combines the states written by the shards of one stage (`names` label
// the messages): they must share their settings, be shards 1 ... N of one
// N and of one stage, and agree wherever they overlap. A failure's line is
// a complete message that names the file at fault.
Result<Tuning> mergeShards(std::vector<Tuning> shards, const std::vector<std::string>& names);

// FNV-1a (64 bits) of a file's bytes.
std::uint64_t textHash(const std::string& text);
