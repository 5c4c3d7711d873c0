#pragma once

// End-to-end checks of the built tools: run one on files that the test wrote
// and compare everything it did.

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace testing_support {

// Everything a run of a tool produces.
struct Expected {
  std::string out = {};
  std::string err = {};
  int status = 0;
};

// Runs `tool` with `arguments` in `directory` and expects its whole standard
// output, standard error and exit status (standard output is taken as empty
// when it is sent elsewhere).
void expectRun(const std::filesystem::path& tool, const std::vector<std::string>& arguments,
               const std::filesystem::path& directory, const Expected& expected,
               OutputTarget output = OutputTarget::Collected);

}  // namespace testing_support
