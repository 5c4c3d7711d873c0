#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"

inline constexpr std::string_view kUsage =
    "Usage: Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic | --c-arithmetic]\n"
    "              SOURCE [OUTPUT]\n"
    "       Zunasm [--hill NAME] [-s CORESIZE] [-D NAME=VALUE]... [--hill-arithmetic | --c-arithmetic]\n"
    "              --print | --check | --load-file FILE SOURCE";

struct CommandLine {
  // Assemble writes the object and map files; LoadFile writes the load file.
  enum class Action { Assemble, Print, Check, LoadFile, Help, Version };

  Action action = Action::Assemble;
  // The settings of "--hill NAME" (Zunak's without it), with the core size of
  // "-s CORESIZE" when one is given (chooseSettings).
  HillSettings settings = hills::kZunak;
  bool hillGiven = false;
  // The reading of sums: the settings' own, unless "--hill-arithmetic" or
  // "--c-arithmetic" chooses one.
  Arithmetic arithmetic = Arithmetic::c;
  // From "-D NAME=VALUE" (or "-D NAME", which is 1), in the order given.
  std::vector<Definition> definitions;
  std::string source;
  // The object and map files are OUTPUT.obj and OUTPUT.map.
  std::string output;
  // The file that --load-file names; "-" is standard output.
  std::string loadFile;
  std::optional<std::string> error;
};

// Reads the arguments after the program name: options "--hill NAME" (also
// "--hill=NAME"), "-s CORESIZE" (also "-sCORESIZE" and "--core-size
// CORESIZE"), "-D NAME=VALUE" (also "-DNAME=VALUE"), "--hill-arithmetic" or
// "--c-arithmetic", one of "--print", "--check" and "--load-file FILE" (also
// "--load-file=FILE"), "-h", "--help" and "--version" anywhere, "--" to end
// the options, then SOURCE and, when files are assembled, an optional
// OUTPUT, which defaults to SOURCE without its extension.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// The text that --help prints.
std::string helpText();
