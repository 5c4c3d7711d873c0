/*
 * Turns the command line's options into one checked PlaySettings, or into a failure at the first
 * fault found. Without a hill name the result is a success that holds nothing, provided no option
 * that needs a hill was given. With one, the row is looked up, single values are range-checked and
 * gathered, and chooseSettings merges the two. The merged settings are judged as a whole only at
 * the end, since values that are fine alone may not fit together.
 */
#include "play_settings.h"

#include <algorithm>

#include "core_size.h"
#include "match94.h"
#include "rules.h"

namespace {

constexpr std::int64_t kLargestRandom = 2147483646;  // 2^31 - 2

}  // namespace

Result<std::optional<PlaySettings>> choosePlaySettings(const HillOptions& options, std::string_view toolName) {
  // An empty `option` drops its part of the line: "tool: error: message" instead of "tool: error:
  // --hill: message".
  const auto fault = [&](const std::string& option, const std::string& message) {
    return Failure{{std::string(toolName) + ": error: " + (option.empty() ? "" : option + ": ") + message}};
  };
  // Checked before the branch on the hill name, so a bad size is refused in a run without --hill
  // too.
  if (options.coreSize && !isCoreSize(*options.coreSize)) {
    return fault("--core-size", coreSizeRangeFault(*options.coreSize));
  }
  if (options.hillArithmetic && options.cArithmetic) {
    return fault("--c-arithmetic", "--hill-arithmetic asks for the other reading of sums; give one of them");
  }
  if (options.hill.empty()) {
    if (options.hillArithmetic || options.cArithmetic) {
      return fault(options.hillArithmetic ? "--hill-arithmetic" : "--c-arithmetic",
                   "needs --hill NAME: Zunak's rules read sums as C does");
    }
    for (const auto& [name, value] : options.hillOnly()) {
      if (value) {
        return fault(name, "needs --hill NAME: Zunak's rules have fixed values");
      }
    }
    // A success holding an empty optional, not a failure: callers must test for both.
    return std::optional<PlaySettings>();
  }
  const std::optional<HillSettings> row = findHill(options.hill);
  if (!row) {
    return fault("--hill", "'" + options.hill + "' is not one of " + hillNames());
  }
  if (const std::optional<std::string> problem = duelFault(*row)) {
    return fault("--hill", *problem);
  }
  SettingValues values;
  if (options.coreSize) {
    values.coreSize = static_cast<std::uint32_t>(*options.coreSize);
  }
  // `counts` and `given` are matched by index, so both must list the options in the same order.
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
    // Checked while still 64 bits wide: cast first, 4294967296 would wrap to 0 and pass.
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
  // A flag outranks the row: --c-arithmetic turns a `hills` row's reading off. Both flags together
  // were refused above.
  const bool hillArithmetic =
      options.hillArithmetic || (row->arithmetic == Arithmetic::hills && !options.cArithmetic);
  PlaySettings chosen{chooseSettings(*row, values), options.coreSize ? "--core-size" : "--hill " + options.hill,
                      hillArithmetic};
  const HillSettings& settings = chosen.settings;
  if (options.placementSeed) {
    if (*options.placementSeed < 1 || *options.placementSeed > kLargestRandom) {
      return fault("--placement-seed", std::to_string(*options.placementSeed) + " is not a random value from 1 to " +
                                           std::to_string(kLargestRandom));
    }
    chosen.placementSeed = static_cast<std::int32_t>(*options.placementSeed);
  }
  // No option is named, because the fault may lie in a combination of row and single values.
  if (const auto problem = settingsFault(settings)) {
    return fault("", "the settings make no match: " + *problem);
  }
  return std::optional<PlaySettings>(std::move(chosen));
}
