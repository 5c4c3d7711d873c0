/*
 * Gives the tournament tests the six sample programs, loaded from SAMPLES_DIR in a fixed order on
 * which the pair numbers depend.
 */
#pragma once

// The sample programs, loaded as the tournament loads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warrior.h"

namespace tournament_test {

inline const std::vector<std::string> kSampleNames{"bomber", "factorial", "runner", "scanner", "sitter", "splitter"};

inline Warrior sample(const std::string& name, std::uint32_t coreSize = 8000) {
  auto load = loadWarrior(std::string(SAMPLES_DIR) + "/" + name + ".red", coreSize);
  EXPECT_TRUE(load.errors.empty()) << name;
  // The expectation above only records a failure; value() throws if no warrior was loaded.
  return load.warrior.value();
}

inline std::vector<Warrior> samples(std::uint32_t coreSize = 8000) {
  std::vector<Warrior> warriors;
  for (const std::string& name : kSampleNames) {
    warriors.push_back(sample(name, coreSize));
  }
  return warriors;
}

}  // namespace tournament_test
