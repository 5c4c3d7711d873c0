/*
 * Compares the one argument exactly and returns the answer as text, leaving the printing to the
 * caller.
 */
#include "sole_option.h"

#include "version.h"

std::optional<std::string> soleOptionAnswer(int argc, const char* const* argv, std::string_view tool,
                                            std::string_view help) {
  // Checked before argv[1] is read.
  if (argc != 2) {
    return std::nullopt;
  }
  const std::string_view argument = argv[1];
  if (argument == "--help") {
    return std::string(help);
  }
  if (argument == "--version") {
    return std::string(tool) + " " + std::string(kVersion);
  }
  return std::nullopt;
}
