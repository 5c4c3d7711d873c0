#pragma once

// Lines that the tools write, as the end-to-end tests expect them.

#include <cstdint>
#include <string>
#include <string_view>

#include "object_file.h"

namespace testing_support {

// The header text as a line: the first line of every listing and of every
// Zunak run.
inline const std::string kHeaderLine = std::string(kHeaderText) + "\n";

// The rule that frames a listing.
inline const std::string kRuleLine = std::string(80, '-') + "\n";

// Zunak's second line.
inline std::string coreSizeLine(std::uint32_t coreSize) {
  return "Emulating with core size " + std::to_string(coreSize) + ".\n";
}

// The two lines after the first of a header message.
inline std::string wrongHeaderEnd(std::string_view toolName) {
  return std::string(toolName) + " uses " + std::string(kHeaderText) + ".\nPlease recompile your RedCode.\n";
}

// What every tool says when its standard output could not be written.
inline std::string outputLost(std::string_view toolName) {
  return std::string(toolName) + ": error: cannot write to standard output\n";
}

}  // namespace testing_support
