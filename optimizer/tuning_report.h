#pragma once

// The forms of a tuning run's state: its JSON document (which --resume and
// --merge read back), the CSV of its candidates, the table of the best, the
// plan shown before it starts, and the Zuntour command that plays a
// candidate's games again.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results.h"
#include "tuning.h"

// "STEP=3044 GAP=75": a candidate's values.
std::string valuesText(const TuningSettings& settings, const std::vector<std::int64_t>& values);

// The Zuntour command that plays exactly the games of candidate `values` in
// a stage of `rounds` rounds: the candidate against every benchmark
// warrior, from the same first random value, with the values as -D.
std::string zuntourCommand(const TuningSettings& settings, const std::vector<std::int64_t>& values,
                           std::int32_t rounds);

// The JSON document (two-space indentation, one line per candidate and per
// skipped candidate, a final newline). Equal states give equal text.
std::string tuningJson(const Tuning& tuning);

// Reads a document that tuningJson wrote; a failure's line says what is
// wrong, without the file's name.
Result<Tuning> parseTuning(const std::string& text);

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
