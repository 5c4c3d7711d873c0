/*
 * Turns the command-line options into the rules of a run, or into a failure that carries the
 * message of the first fault found. Without a hill, chooseRules refuses the options that need one
 * and returns an empty ChosenRules. With a hill, it finds the table row, overlays the single
 * values and has the combined settings checked. Numbers are range-checked at 64 bits before they
 * are narrowed.
 */
#include "hill_options.h"

#include <algorithm>

#include "core_size.h"
#include "match94.h"
#include "rules.h"

namespace {

constexpr std::int64_t kLargestRandom = 2147483646;  // 2^31 - 2

}  // namespace

// --core-size is absent because it is accepted without a hill. The order here decides which option
// is blamed when several are given.
std::vector<std::pair<std::string, std::optional<std::int64_t>>> HillOptions::hillOnly() const {
  return {{"--max-processes", maxProcesses}, {"--max-cycles", maxCycles},   {"--max-length", maxLength},
          {"--min-distance", minDistance},   {"--pspace-size", pSpaceSize}, {"--placement-seed", placementSeed}};
}

Result<ChosenRules> chooseRules(const HillOptions& options, std::string_view toolName) {
  const auto fault = [&](const std::string& option, const std::string& message) {
    return Failure{{std::string(toolName) + ": error: " + (option.empty() ? "" : option + ": ") + message}};
  };
  // Comes before the hill is looked at, since the range holds with or without one. Without a hill
  // the size is only checked here: ChosenRules does not carry it.
  if (options.coreSize && !isCoreSize(*options.coreSize)) {
    return fault("--core-size", coreSizeRangeFault(*options.coreSize));
  }
  ChosenRules chosen;
  if (options.hill.empty() && options.hillArithmetic) {
    return fault("--hill-arithmetic", "needs --hill NAME: the '88-style rules read sums as C does");
  }
  if (options.hill.empty()) {
    for (const auto& [name, value] : options.hillOnly()) {
      // Presence counts, not the number: --pspace-size 0 is refused too.
      if (value) {
        return fault(name, "needs --hill NAME: the '88-style rules have fixed values");
      }
    }
    return chosen;
  }
  const std::optional<HillSettings> row = findHill(options.hill);
  if (!row) {
    return fault("--hill", "'" + options.hill + "' is not one of " + hillNames());
  }
  // Tested on the row as found, before the overlay, so no single value can lift this refusal.
  if (const std::optional<std::string> problem = duelFault(*row)) {
    return fault("--hill", *problem);
  }
  SettingValues values;
  if (options.coreSize) {
    values.coreSize = static_cast<std::uint32_t>(*options.coreSize);
  }
  // Runs parallel to `given`: index i must mean the same option in both arrays.
  const std::pair<const char*, std::optional<std::uint32_t>*> counts[] = {{"--max-processes", &values.maxProcesses},
                                                                          {"--max-cycles", &values.maxCycles},
                                                                          {"--min-distance", &values.minDistance},
                                                                          {"--pspace-size", &values.pSpaceSize}};
  const std::optional<std::int64_t> given[] = {options.maxProcesses, options.maxCycles, options.minDistance,
                                               options.pSpaceSize};
  for (std::size_t i = 0; i < std::size(counts); ++i) {
    if (!given[i]) {
      continue;
    }
    // Testing before the cast refuses 4294967296 instead of wrapping it to 0. Zero itself passes
    // here.
    if (*given[i] < 0 || *given[i] > UINT32_MAX) {
      return fault(counts[i].first,
                   std::to_string(*given[i]) + " is not a number from 0 to " + std::to_string(UINT32_MAX));
    }
    *counts[i].second = static_cast<std::uint32_t>(*given[i]);
  }
  if (options.maxLength) {
    if (*options.maxLength < 1 || *options.maxLength > static_cast<std::int64_t>(rules::kProgramCapacity)) {
      return fault("--max-length", std::to_string(*options.maxLength) + " is not a length from 1 to " +
                                       std::to_string(rules::kProgramCapacity));
    }
    values.maxLength = static_cast<std::uint32_t>(*options.maxLength);
  }
  Rules94 rules{chooseSettings(*row, values), options.coreSize ? "--core-size" : "--hill " + options.hill,
                options.hillArithmetic};
  // Refers into the local `rules`, so it must not be read after the move below.
  const HillSettings& settings = rules.settings;
  if (options.placementSeed) {
    if (*options.placementSeed < 1 || *options.placementSeed > kLargestRandom) {
      return fault("--placement-seed", std::to_string(*options.placementSeed) + " is not a random value from 1 to " +
                                           std::to_string(kLargestRandom));
    }
    chosen.placementSeed = static_cast<std::int32_t>(*options.placementSeed);
  }
  // Judges the values together, after the overlay, so the message names no single option.
  if (const auto problem = settingsFault(settings)) {
    return fault("", "the settings make no match: " + *problem);
  }
  chosen.rules = std::move(rules);
  return chosen;
}
