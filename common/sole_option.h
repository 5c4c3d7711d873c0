#pragma once

#include <optional>
#include <string>
#include <string_view>

// Zunak and Zunlis answer --help and --version only when the option is the
// one argument: every other command line keeps its meaning, so a program
// named --help stays reachable as ./--help.

// The text to print on standard output when the command line is exactly
// `TOOL --help` (HELP) or `TOOL --version` ("TOOL 1.0.0"), without a final
// newline; nothing for any other command line.
std::optional<std::string> soleOptionAnswer(int argc, const char* const* argv, std::string_view tool,
                                            std::string_view help);
