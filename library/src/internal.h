#pragma once

// What the public types of libzun hold, over the tools' own libraries. Never
// installed: only the library's sources include it.

#include <optional>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "warrior.h"
#include "zun/error.h"
#include "zun/settings.h"
#include "zun/warrior.h"

namespace zun {

// Settings as the tools' libraries take them.
struct ChosenSettings {
  Rules rules;
  // The '94 rules, with the values to set in sources; unset for the object
  // format's rules.
  std::optional<PlaySettings> rules94;
};

// Throws zun::Error for settings that make no match.
ChosenSettings choose(const Settings& settings);

// A message of a tool's library, "TOOL: error: MESSAGE", without the tool.
std::string withoutSubject(const std::string& line, const std::string& subject);

struct Warrior::Impl {
  ::Warrior warrior;
  Settings settings;
  Rules rules;
  std::optional<HillSettings> hill;  // the '94 rules' settings
  std::vector<Diagnostic> warnings;
};

}  // namespace zun
