#pragma once

// The forms of a tuning run's state for people and spreadsheets: the CSV of
// its candidates, the table of the best and the lines after it, the plan
// shown before it starts, the best candidate's source, and the Zuntour
// command that plays a candidate's games again. Its JSON is tuning_json.h.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results.h"
#include "tuning.h"

// "STEP=3044 GAP=75": a candidate's values.
std::string valuesText(const TuningSettings& settings, const std::vector<std::int64_t>& values);

// The Zuntour command that plays exactly the games of candidate `values` in
// stage `stage`: the candidate against every benchmark warrior, from the
// stage's first random value, with the values as -D.
std::string zuntourCommand(const TuningSettings& settings, const std::vector<std::int64_t>& values,
                           std::size_t stage);

// One row per candidate played, with a header line.
std::string tuningCsv(const Tuning& tuning);

// The heading and the best `top` candidates.
std::string tuningTable(const Tuning& tuning, std::size_t top);

// The best candidate's source (the run must have played one): each varied
// EQU holds its value, a name without an EQU gets one, and two comment lines
// say how it was found and give the Zuntour command of its games; all of
// these go after the ";redcode" line, or at the top without one.
std::string bestSource(const Tuning& tuning, const std::string& source, std::string_view version);

// The stages with their candidates, matches and rounds, and the totals.
std::string planText(const TuningSettings& settings);

// The lines after the table of a run that has not finished: the shard
// played, or the stage it stopped in and the command that goes on with it:
// --resume with `json`, where the run keeps its results, and the words of
// `outputs`, the other output options that the run was given ("--csv",
// "run.csv", "-o", "best.red"), each quoted for the shell where it needs to
// be. Empty once the run has finished.
std::string closingText(const Tuning& tuning, const std::string& json, const std::vector<std::string>& outputs,
                        bool interrupted);
