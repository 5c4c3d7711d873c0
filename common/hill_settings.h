#pragma once

// The settings that the public hills play by, one named row each: `Zunasm
// --hill NAME` gives the predefined names of a program their values, and the
// engine plays by the same rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules.h"

struct HillSettings {
  std::string_view name;       // as --hill takes it
  std::uint32_t coreSize;      // words of the core
  std::uint32_t maxProcesses;  // processes that one program may have at once
  std::uint32_t maxCycles;     // turns of each program before a round is a draw
  std::uint32_t maxLength;     // instructions that a program may have
  std::uint32_t minDistance;   // the least distance between two programs' first words
  std::uint32_t pSpaceSize;    // cells of each program's P-space; 0 when there is none
};

namespace hills {

// The rules of Zunak and its object files: the values that the predefined
// names have always had.
inline constexpr HillSettings k88{
    "88",
    rules::kDefaultCoreSize,
    rules::kQueueCapacity,
    static_cast<std::uint32_t>(rules::kCycleBudget / 2),
    static_cast<std::uint32_t>(rules::kMinimumDistance),
    static_cast<std::uint32_t>(rules::kMinimumDistance),
    0,
};

// Every row, k88 first.
inline constexpr std::array<HillSettings, 7> kAll{{
    //  name    core  processes  cycles  length  distance  P-space
    k88,
    {"94nop", 8000, 8000, 80000, 100, 100, 0},
    {"94", 8000, 8000, 80000, 100, 100, 500},
    {"tiny", 800, 800, 8000, 20, 20, 50},
    {"nano", 80, 80, 800, 5, 5, 5},
    {"lp", 8000, 8, 80000, 200, 200, 500},
    {"94x", 55440, 10000, 500000, 200, 200, 3465},
}};

}  // namespace hills

// Values that replace those of a row; each one left out keeps the row's.
struct SettingValues {
  std::optional<std::uint32_t> coreSize;
  std::optional<std::uint32_t> maxProcesses;
  std::optional<std::uint32_t> maxCycles;
  std::optional<std::uint32_t> maxLength;
  std::optional<std::uint32_t> minDistance;
  std::optional<std::uint32_t> pSpaceSize;
};

// The settings that every tool plays and assembles by: `row` with `values`
// in its place. A row with P-space gives each program a sixteenth of the
// core (at least 1 cell), so another core size changes the P-space size
// too, unless a value gives that.
HillSettings chooseSettings(const HillSettings& row, const SettingValues& values);

// The row named `name` (exactly as kAll writes it); nothing when no row has it.
std::optional<HillSettings> findHill(std::string_view name);

// The names of all rows in table order, separated by ", ".
std::string hillNames();
