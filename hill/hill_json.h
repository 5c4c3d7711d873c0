#pragma once

// The JSON documents of the hill's API, as the README describes them.

#include <string>

#include "hill_views.h"

std::string standingsJson(const StandingsView& view);
std::string warriorJson(const WarriorView& view);
std::string pairJson(const PairView& view);
std::string submissionJson(const SubmissionView& view);
// {"error": MESSAGE, "lines": [...]}: the body of every refusal.
std::string errorJson(const std::string& message, const std::vector<std::string>& lines = {});
