#include "hill_settings.h"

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
