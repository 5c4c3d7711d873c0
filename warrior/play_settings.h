#pragma once

// The settings that a run plays and assembles by, chosen once from the
// command line's HillOptions for every tool that takes --hill: a row of the
// settings table with any single values replaced, how its sources' sums are
// read, the values set in every source, and the placement seed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"
#include "failure.h"
#include "hill_options.h"
#include "hill_settings.h"

// The '94 rules of a run (without them a run plays by Zunak's rules, which
// have fixed values).
struct PlaySettings {
  HillSettings settings;
  // What gave the core size ("--hill NAME" or "--core-size"), which the
  // messages about object files name.
  std::string coreSizeOrigin;
  // Sources' sums read as the hills' assembler read them.
  bool hillArithmetic = false;
  // Values set in every source before it is assembled (see source_values.h).
  std::vector<Definition> values = {};
  // The first random value of every match (--placement-seed); unset when
  // each match's comes from its pair's seed.
  std::optional<std::int32_t> placementSeed = std::nullopt;
};

// The settings that the options ask for; nothing without --hill, when the
// run plays by Zunak's rules (a tool with a default row sets options.hill to
// it first). A failure's line is a complete message that names `toolName`:
// an unknown row, one of many warriors a battle, a value out of range, a
// single value without --hill, or settings that make no match
// (settingsFault).
Result<std::optional<PlaySettings>> choosePlaySettings(const HillOptions& options, std::string_view toolName);
