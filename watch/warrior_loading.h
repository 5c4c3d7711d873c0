#pragma once

// The warriors that Zunwatch loads: RedCode sources, assembled in memory, or
// object files NAME.obj.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "instruction.h"

struct WatchedWarrior {
  std::string name;
  std::vector<Instruction> words;
  std::uint32_t start = 0;  // offset of the first instruction to run
};

struct WarriorLoading {
  std::optional<WatchedWarrior> warrior;
  std::vector<std::string> errors;  // complete messages naming the file
};

// Loads `path` for a core of `coreSize` words.
WarriorLoading loadWatchedWarrior(const std::string& path, std::uint32_t coreSize);

// The core size that an object file records, if `path` names one.
std::optional<std::uint32_t> objectCoreSize(const std::string& path);
