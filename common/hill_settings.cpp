/*
 * Picks rows out of the constant table hills::kAll, adjusts them and checks them. findHill hands
 * out a copy of a row, which chooseSettings can take as its base and duelFault can judge after
 * values have been replaced. Nothing here changes the table or keeps state between calls.
 */
#include "hill_settings.h"

#include <algorithm>

HillSettings chooseSettings(const HillSettings& row, const SettingValues& values) {
  HillSettings settings = row;
  if (values.coreSize) {
    settings.coreSize = *values.coreSize;
    // Tests the row, not the values, so a row without P-space stays without it at any core size.
    // With nano, a core of 800 gives 50 cells, and a core of 8 gives 8 / 16 = 0, raised to 1.
    if (row.pSpaceSize > 0) {
      settings.pSpaceSize = std::max<std::uint32_t>(1, settings.coreSize / 16);
    }
  }
  settings.maxProcesses = values.maxProcesses.value_or(settings.maxProcesses);
  settings.maxCycles = values.maxCycles.value_or(settings.maxCycles);
  settings.maxLength = values.maxLength.value_or(settings.maxLength);
  settings.minDistance = values.minDistance.value_or(settings.minDistance);
  // Must follow the derivation above, so that a given size wins over the sixteenth.
  settings.pSpaceSize = values.pSpaceSize.value_or(settings.pSpaceSize);
  return settings;
}

std::optional<HillSettings> findHill(std::string_view name) {
  for (const HillSettings& hill : hills::kAll) {
    if (hill.name == name) return hill;
  }
  return std::nullopt;
}

std::string hillNames() {
  std::string names;
  for (const HillSettings& hill : hills::kAll) {
    if (!names.empty()) names += ", ";
    names += hill.name;
  }
  return names;
}

std::optional<std::string> duelFault(const HillSettings& settings) {
  if (settings.ruleSet == RuleSet::duel) return std::nullopt;
  std::string fault = "the " + std::string(settings.name) +
                      " hill sets many warriors against each other in one battle, and battles of more than two "
                      "warriors are not played yet";
  for (const HillSettings& row : hills::kAll) {
    // Name and arithmetic are not compared. An unchanged 94m finds 94; with its core size set to
    // 800 it matches no row, and the fault carries no hint.
    if (row.ruleSet == RuleSet::duel && row.coreSize == settings.coreSize &&
        row.maxProcesses == settings.maxProcesses && row.maxCycles == settings.maxCycles &&
        row.maxLength == settings.maxLength && row.minDistance == settings.minDistance &&
        row.pSpaceSize == settings.pSpaceSize && row.language == settings.language) {
      fault += " (--hill " + std::string(row.name) + " plays duels with the same settings)";
      break;
    }
  }
  return fault;
}

// Other names pass through without a lookup, as a view of the caller's own characters.
std::string_view rowNameBefore88Hill(std::string_view name) { return name == "88" ? hills::kZunak.name : name; }
