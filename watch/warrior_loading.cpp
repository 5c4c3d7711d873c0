#include "warrior_loading.h"

#include "warrior.h"

// Warriors are loaded as the tournament loads them, so that a watched round
// plays the very words, start and hash of the tournament's round.

std::optional<std::uint32_t> objectCoreSize(const std::string& path) {
  if (!isObjectFileName(path)) {
    return std::nullopt;
  }
  return objectFileCoreSize(path);
}

WarriorLoading loadWatchedWarrior(const std::string& path, std::uint32_t coreSize) {
  WarriorLoad load = loadWarrior(path, coreSize);
  WarriorLoading result;
  result.errors = std::move(load.errors);
  if (load.warrior) {
    Warrior& warrior = *load.warrior;
    result.warrior = WatchedWarrior{std::move(warrior.name), std::move(warrior.words), warrior.start};
  }
  return result;
}
