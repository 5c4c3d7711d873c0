#pragma once

// The command-line options of the '94 rules, checked once for Zuntour and
// Zunwatch: --hill NAME picks a row of the settings table, and single values
// replace its entries.
//
//   --core-size N       the core (a row with P-space then has N / 16 cells, at least 1:
//                       chooseSettings)
//   --max-processes N   processes per warrior
//   --max-cycles N      turns of each warrior before a round is a tie
//   --max-length N      the most instructions of a warrior, 1 to 500
//   --min-distance N    the least distance between the two warriors
//   --pspace-size N     P-space cells of each warrior, 0 for none
//   --placement-seed R  the first random value of a match, 1 to 2^31 - 2
//   --hill-arithmetic   read sources' sums as the hills' assembler read them

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure.h"
#include "warrior.h"

struct HillOptions {
  std::string hill;  // empty: the '88-style rules
  std::optional<std::int64_t> coreSize;
  std::optional<std::int64_t> maxProcesses;
  std::optional<std::int64_t> maxCycles;
  std::optional<std::int64_t> maxLength;
  std::optional<std::int64_t> minDistance;
  std::optional<std::int64_t> pSpaceSize;
  std::optional<std::int64_t> placementSeed;
  bool hillArithmetic = false;

  // The options that only the '94 rules take, by name, with their values.
  std::vector<std::pair<std::string, std::optional<std::int64_t>>> hillOnly() const;
};

// The '94 rules that the options ask for, and the placement seed; nothing
// without --hill. A failure's line is a complete message that names
// `toolName`: an unknown hill, a value out of range, a single value without
// --hill, or settings that make no match (settingsFault).
struct ChosenRules {
  std::optional<Rules94> rules;
  std::optional<std::int32_t> placementSeed;
};
Result<ChosenRules> chooseRules(const HillOptions& options, std::string_view toolName);
