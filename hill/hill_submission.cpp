#include "hill_submission.h"

#include "hill_options.h"

Result<Rules94> hillRules(const std::string& hill) {
  HillOptions options;
  options.hill = hill;
  Result<ChosenRules> chosen = chooseRules(options, "Zunhill");
  if (!chosen.ok()) {
    return chosen.failure();
  }
  if (!chosen.value().rules) {
    return Failure{{"Zunhill: error: the hill names no settings"}};
  }
  return *chosen.value().rules;
}

namespace {

SourceCheck refuse(SourceFault fault, std::vector<std::string> lines) {
  SourceCheck check;
  check.refusal = {fault, std::move(lines)};
  return check;
}

bool hasControl(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      return true;
    }
  }
  return false;
}

}  // namespace

SourceCheck checkSource(const std::string& text, const Rules94& rules, std::size_t maxBytes) {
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
  WarriorLoad load = loadSourceText(kSubmissionLabel, text, rules);
  if (!load.errors.empty()) {
    return refuse(SourceFault::Assembly, std::move(load.errors));
  }
  Warrior& warrior = load.warriors.front();
  std::vector<std::string> problems;
  for (const auto& [line, value] : {std::pair<std::string, std::string*>{";name", &warrior.name},
                                    std::pair<std::string, std::string*>{";author", &warrior.author}}) {
    if (value->empty()) {
      problems.push_back("the source needs a " + line + " line");
    } else if (value->size() > kMaxNameBytes) {
      problems.push_back("the " + line + " line is longer than " + std::to_string(kMaxNameBytes) + " bytes");
    } else if (hasControl(*value)) {
      problems.push_back("the " + line + " line holds a control character");
    }
  }
  if (!problems.empty()) {
    return refuse(SourceFault::Invalid, std::move(problems));
  }
  SourceCheck check;
  check.source = CheckedSource{std::move(warrior), std::move(load.warnings)};
  return check;
}
