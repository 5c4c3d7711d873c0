#pragma once

// The command-line options of the settings that a tool plays by, the same
// in every tool that takes --hill: what they hold as given, and the one
// place that adds them to a tool's command line with their help.
//
//   --hill NAME         a row of the settings table (hill_settings.h)
//   --core-size N       the core (a row with P-space then has N / 16 cells,
//                       at least 1: chooseSettings)
//   --max-processes N   processes per warrior
//   --max-cycles N      turns of each warrior before a round is a tie
//   --max-length N      the most instructions of a warrior, 1 to 500
//   --min-distance N    the least distance between the two warriors
//   --pspace-size N     P-space cells of each warrior, 0 for none
//   --placement-seed R  the first random value of a match, 1 to 2^31 - 2
//   --hill-arithmetic   read sources' sums as the hills' assembler read them
//   --c-arithmetic      read them as C does, with a warning where the hills'
//                       reading differs
//
// The row decides how sums are read unless one of the last two is given:
// the public hills' rows as their assembler read them, Zunak's as C.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct HillOptions {
  std::string hill;  // empty: Zunak's rules, unless the tool has a default row
  std::optional<std::int64_t> coreSize;
  std::optional<std::int64_t> maxProcesses;
  std::optional<std::int64_t> maxCycles;
  std::optional<std::int64_t> maxLength;
  std::optional<std::int64_t> minDistance;
  std::optional<std::int64_t> pSpaceSize;
  std::optional<std::int64_t> placementSeed;
  bool hillArithmetic = false;
  bool cArithmetic = false;

  // The options that only a row of the table takes, by name, with their
  // values.
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> hillOnly() const {
    return {{"--max-processes", maxProcesses}, {"--max-cycles", maxCycles},   {"--max-length", maxLength},
            {"--min-distance", minDistance},   {"--pspace-size", pSpaceSize}, {"--placement-seed", placementSeed}};
  }
  // Whether any of the options was given.
  bool anyGiven() const {
    bool given = !hill.empty() || coreSize || hillArithmetic || cArithmetic;
    for (const auto& option : hillOnly()) given = given || option.second;
    return given;
  }
};

// Adds the options to `app`, bound to `options`. `defaultHill` is the row
// that the tool plays without --hill (Zunopt's 94nop), or empty when it
// plays Zunak's rules then; the single values' help says "With --hill"
// only in the second case. Returns --hill, to which a tool may add the
// options it excludes.
CLI::Option* addHillOptions(CLI::App& app, HillOptions& options, std::string_view defaultHill = {});
