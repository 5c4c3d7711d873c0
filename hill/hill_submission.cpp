/*
 * Turns a hill's name into play settings, and judges a submitted source against such settings. The
 * checks run from cheap to costly: size, blankness, NUL bytes and UTF-8 come before the text is
 * assembled, and the name and author are read from the assembled warrior. The first failing stage
 * ends the check with a refusal; a source that passes comes back as its warrior with the
 * assembler's warnings.
 */
#include "hill_submission.h"

#include "hill_names.h"
#include "play_settings.h"

Result<PlaySettings> hillRules(const std::string& hill) {
  HillOptions options;
  options.hill = hill;
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(options, "Zunhill", true);
  if (!chosen.ok()) {
    return chosen.failure();
  }
  // The call can succeed and still hold no settings, so the inner optional is tested before it is
  // dereferenced below.
  if (!chosen.value()) {
    return Failure{{"Zunhill: error: the hill names no settings"}};
  }
  return *chosen.value();
}

namespace {

SourceCheck refuse(SourceFault fault, std::vector<std::string> lines) {
  SourceCheck check;
  check.refusal = {fault, std::move(lines)};
  return check;
}

}  // namespace

SourceCheck checkSource(const std::string& text, const PlaySettings& rules, std::size_t maxBytes) {
  // A source of exactly maxBytes passes; with a limit of 100, 101 bytes are refused.
  if (text.size() > maxBytes) {
    return refuse(SourceFault::TooLarge, {"the source is " + std::to_string(text.size()) +
                                          " bytes, more than the hill's limit of " + std::to_string(maxBytes)});
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    return refuse(SourceFault::Invalid, {"the source is empty"});
  }
  if (text.find('\0') != std::string::npos) {
    return refuse(SourceFault::Invalid, {"the source holds a NUL byte: it is not a RedCode source"});
  }
  // Kept byte for byte, a source must be text that the JSON can hold as it is.
  if (const std::optional<std::size_t> line = firstLineNotUtf8(text)) {
    return refuse(SourceFault::Invalid,
                  {"line " + std::to_string(*line) + " of the source is not UTF-8 text (save it as UTF-8)"});
  }
  WarriorLoad load = loadSourceText(kSubmissionLabel, text, rules);
  if (!load.errors.empty()) {
    return refuse(SourceFault::Assembly, std::move(load.errors));
  }
  Warrior& warrior = load.warriors.front();
  std::vector<std::string> problems;
  // Each pointer leads into the warrior itself, so a normalized name replaces the raw one there.
  // Problems are gathered, so one refusal can report both lines.
  for (const auto& [line, value] : {std::pair<std::string, std::string*>{";name", &warrior.name},
                                    std::pair<std::string, std::string*>{";author", &warrior.author}}) {
    const NormalName normal = normalName(*value);
    if (value->empty()) {
      problems.push_back("the source needs a " + line + " line");
    } else if (!normal.name) {
      // The length limit applies to the normalized name, not to what the author typed.
      problems.push_back("the " + line + " line " + normal.fault);
    } else if (normal.name->size() > kMaxNameBytes) {
      problems.push_back("the " + line + " line is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    } else {
      *value = *normal.name;
    }
  }
  if (!problems.empty()) {
    return refuse(SourceFault::Invalid, std::move(problems));
  }
  SourceCheck check;
  check.source = CheckedSource{std::move(warrior), std::move(load.warnings)};
  return check;
}
