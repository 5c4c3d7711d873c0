#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"

inline constexpr std::string_view kUsage =
    "Usage: Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic] SOURCE [OUTPUT]\n"
    "       Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic] --print SOURCE";

struct CommandLine {
  enum class Action { Assemble, Print, Help, Version };

  Action action = Action::Assemble;
  // The settings of "--hill NAME" ('88 without it), with the core size of
  // "-s CORESIZE" when one is given (chooseSettings).
  HillSettings settings = hills::kZunak;
  bool hillGiven = false;
  // "--hill-arithmetic": sums read as the hills' assembler read them.
  bool hillArithmetic = false;
  // From "-D NAME=VALUE" (or "-D NAME", which is 1), in the order given.
  std::vector<Definition> definitions;
  std::string source;
  // The object and map files are OUTPUT.obj and OUTPUT.map.
  std::string output;
  std::optional<std::string> error;
};

// Reads the arguments after the program name: options "--hill NAME" (also
// "--hill=NAME"), "-s CORESIZE" (also "-sCORESIZE" and "--core-size
// CORESIZE"), "-D NAME=VALUE" (also "-DNAME=VALUE"), "--hill-arithmetic",
// "--print", "-h",
// "--help" and "--version" anywhere, "--" to end the
// options, then SOURCE and an optional OUTPUT, which defaults to SOURCE
// without its extension.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The text that --help prints.
std::string helpText();
