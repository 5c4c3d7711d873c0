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

// How the battles of a row are played. Every row plays by the '94 rules (a
// row without P-space, as the '88 hills, simply has none); the rows of the
// multi-warrior hills set their warriors against many at once, which no
// tool plays yet (see duelFault).
enum class RuleSet : std::uint8_t {
  duel,          // two warriors a battle
  multiWarrior,  // many warriors a battle
};

// What the warriors of a row may be written in.
enum class Language : std::uint8_t {
  redcode88,  // the '88 language only: a '94 form is refused
  redcode94,  // the '94 language, and the '88 forms with it
};

// How the sums in a row's sources are read by default: as C reads them, or
// as the public hills' assembler read them (see the assembler's reading).
enum class Arithmetic : std::uint8_t { c, hills };

struct HillSettings {
  std::string_view name;       // as --hill takes it
  std::uint32_t coreSize;      // words of the core
  std::uint32_t maxProcesses;  // processes that one program may have at once
  std::uint32_t maxCycles;     // turns of each program before a round is a draw
  std::uint32_t maxLength;     // instructions that a program may have
  std::uint32_t minDistance;   // the least distance between two programs' first words
  std::uint32_t pSpaceSize;    // cells of each program's P-space; 0 when there is none
  RuleSet ruleSet;
  Language language;
  Arithmetic arithmetic;
  bool operator==(const HillSettings&) const = default;
};

namespace hills {

// The rules of Zunak and its object files: the values that the predefined
// names have always had, the '94 language, and C's reading of sums.
inline constexpr HillSettings kZunak{
    "zunak",
    rules::kDefaultCoreSize,
    rules::kQueueCapacity,
    static_cast<std::uint32_t>(rules::kCycleBudget / 2),
    static_cast<std::uint32_t>(rules::kMinimumDistance),
    static_cast<std::uint32_t>(rules::kMinimumDistance),
    0,
    RuleSet::duel,
    Language::redcode94,
    Arithmetic::c,
};

// Every row, kZunak first; the others are the public hills, whose sums are
// read as their assembler read them. A new hill is one more line here.
inline constexpr std::array kAll = std::to_array<HillSettings>({
    // name, core, processes, cycles, length, distance, P-space, battles, language, sums
    kZunak,
    {"88", 8000, 8000, 80000, 100, 100, 0, RuleSet::duel, Language::redcode88, Arithmetic::hills},
    {"icws", 8192, 8000, 100000, 300, 300, 0, RuleSet::duel, Language::redcode88, Arithmetic::hills},
    {"94nop", 8000, 8000, 80000, 100, 100, 0, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"94", 8000, 8000, 80000, 100, 100, 500, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"tiny", 800, 800, 8000, 20, 20, 50, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"nano", 80, 80, 800, 5, 5, 5, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"lp", 8000, 8, 80000, 200, 200, 500, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"94x", 55440, 10000, 500000, 200, 200, 3465, RuleSet::duel, Language::redcode94, Arithmetic::hills},
    {"94m", 8000, 8000, 80000, 100, 100, 500, RuleSet::multiWarrior, Language::redcode94, Arithmetic::hills},
    {"94xm", 55440, 10000, 500000, 200, 200, 3465, RuleSet::multiWarrior, Language::redcode94, Arithmetic::hills},
});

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

// The row that `name` stands for in results written before the public '88
// hill had a row, when "88" named Zunak's values (now "zunak"): the tools
// that read such results take it, so that a resumed or merged run plays as
// the first did.
std::string_view rowNameBefore88Hill(std::string_view name);

// Why a tool that plays battles of two warriors cannot play by `settings`
// (a multi-warrior hill's row, naming the row of two warriors with the same
// values where there is one); nothing when it can.
std::optional<std::string> duelFault(const HillSettings& settings);
