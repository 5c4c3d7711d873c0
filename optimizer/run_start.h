#pragma once

// How a tuning run is set up: a new run from what its command line asks
// for, with every value checked against the warrior, the benchmark and the
// rules before any round; and the setup of a run read back from its
// results, whose files must be those it started with.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "failure.h"
#include "hill_options.h"
#include "tuner.h"
#include "tuning.h"

// The hill of a run that names none.
inline constexpr std::string_view kDefaultHill = "94nop";

// What a new run asks for. The warrior, the variations and the benchmark
// must not be empty: the command line refuses that before.
struct RunRequest {
  std::string warrior;
  std::vector<std::string> vary;   // NAME=LO..HI[/STEP], as given
  std::vector<std::string> bench;  // files and folders, as given
  std::int64_t rounds = 0;
  std::int64_t validated = 0;  // candidates of the validation stage, 0 for none
  bool melee = false;
  std::optional<std::string> scoreFormula;  // --score-formula, with --melee
  std::uint64_t seed = 0;
  HillOptions rules;  // placementSeed: as given
  std::string version;
};

// A run ready to play: its state, what it plays with, and the warnings met
// while loading the warriors (complete messages, each naming its file).
struct PreparedRun {
  Tuning tuning;
  TuningSetup setup;
  std::vector<std::string> warnings;
};

// The state and setup of a new run. A failure's lines are complete messages
// that name the option ("Zunopt: error: --vary: ...") or the file at fault,
// after the warnings of the benchmark's loading when that failed.
Result<PreparedRun> prepareRun(const RunRequest& request);

// The setup of a run from its settings: the warrior and the benchmark read
// again from their paths, which must hold what they held when it started.
Result<PreparedRun> resumeSetup(const TuningSettings& settings);

// The benchmark's files: each file as given, each folder's sources and
// object files in the order of their names (see folder_files.h).
Result<std::vector<std::string>> benchFiles(const std::vector<std::string>& given);
