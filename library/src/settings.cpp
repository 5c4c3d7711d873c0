/*
 * Turns the public Settings into the resolved rules and source values that assembling and playing
 * work from. choose does the work: it passes the options to the tools' chooser, turns a refusal
 * into zun::Error and fills Rules in one of two ways, with a hill or without. resolve hands out
 * just the rules, and comparing Rules decides which warriors may meet.
 */
#include "zun/settings.h"

#include <string>

#include "internal.h"
#include "play_settings.h"
#include "rules.h"
#include "source_values.h"
#include "version.h"

namespace zun {

namespace {

// The subject of the tools' libraries' messages about settings.
constexpr const char* kSubject = "zun";

}  // namespace

Error::Error(const std::string& message) : std::runtime_error(message) {}

Stopped::Stopped() : Error("stopped before the last round") {}

// "zun: error: no such hill" with subject "zun" becomes "no such hill"; a line without that prefix
// comes back unchanged.
std::string withoutSubject(const std::string& line, const std::string& subject) {
  const std::string prefix = subject + ": error: ";
  return line.starts_with(prefix) ? line.substr(prefix.size()) : line;
}

ChosenSettings choose(const Settings& settings) {
  HillOptions options;
  options.hill = settings.hill;
  options.coreSize = settings.coreSize;
  options.maxProcesses = settings.maxProcesses;
  options.maxCycles = settings.maxCycles;
  options.maxLength = settings.maxLength;
  options.minDistance = settings.minDistance;
  options.pSpaceSize = settings.pSpaceSize;
  options.hillArithmetic = settings.hillArithmetic;
  options.cArithmetic = settings.cArithmetic;
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(options, kSubject);
  if (!chosen.ok()) {
    throw Error(withoutSubject(chosen.failure().lines.front(), kSubject));
  }
  ChosenSettings result;
  result.rules94 = chosen.value();
  // Also guards the loop below, which writes through rules94 and would have nothing to write to
  // without a hill.
  if (!settings.values.empty() && !result.rules94) {
    throw Error("values (-D) need a hill: they are set in sources played by the '94 rules");
  }
  for (const auto& [name, value] : settings.values) {
    // The pair is written out as text, such as "STEP=5", so that parseValue judges the name and
    // the number.
    const std::string text = name + "=" + std::to_string(value);
    const std::optional<Definition> definition = parseValue(text);
    if (!definition) {
      throw Error("-D: '" + text + "' is not NAME=VALUE with a whole number of at most 18 digits");
    }
    result.rules94->values.push_back(*definition);
  }
  Rules& rules = result.rules;
  if (result.rules94) {
    const HillSettings& hill = result.rules94->settings;
    rules = Rules{settings.hill,
                  true,
                  hill.coreSize,
                  hill.maxProcesses,
                  hill.maxCycles,
                  hill.maxLength,
                  hill.minDistance,
                  hill.pSpaceSize,
                  result.rules94->hillArithmetic};
  } else {
    // Without a hill only the core size is taken from the settings. The other limits are fixed,
    // and there is no P-space.
    const HillSettings& classic = hills::kAll.front();  // Zunak's values
    rules = Rules{"",
                  false,
                  static_cast<std::uint32_t>(settings.coreSize.value_or(rules::kDefaultCoreSize)),
                  classic.maxProcesses,
                  classic.maxCycles,
                  static_cast<std::uint32_t>(rules::kProgramCapacity),
                  classic.minDistance,
                  0,
                  false};
  }
  return result;
}

// A field added to Rules must be compared here too, or playAll would let unlike warriors meet and
// threadPlayer would reuse a core made for other rules.
bool operator==(const Rules& left, const Rules& right) {
  return left.hill == right.hill && left.rules94 == right.rules94 && left.coreSize == right.coreSize &&
         left.maxProcesses == right.maxProcesses && left.maxCycles == right.maxCycles &&
         left.maxLength == right.maxLength && left.minDistance == right.minDistance &&
         left.pSpaceSize == right.pSpaceSize && left.hillArithmetic == right.hillArithmetic;
}

Rules resolve(const Settings& settings) { return choose(settings).rules; }

std::vector<std::string> hillNames() {
  std::vector<std::string> names;
  for (const HillSettings& row : hills::kAll) {
    names.emplace_back(row.name);
  }
  return names;
}

std::string version() { return std::string(kVersion); }

}  // namespace zun
