// Writes a text with the rows of the settings table filled in, so that the
// bash completion and the manual pages list the rows that the tools take:
//
//   hill_table_text INPUT OUTPUT
//
// replaces in INPUT
//   {hill-names}  the rows' names separated by spaces (for the completion)
//   {duel-names}  the same of the rows of two warriors a battle
//   {hill-list}   the names separated by ", " (for a sentence)
//   {duel-list}   the same of the rows of two warriors a battle
//   {multi-list}  the same of the rows of many warriors a battle
//   {hill-table}  an scdoc table of every row's values
// and writes the result to OUTPUT.

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "hill_settings.h"

namespace {

// The names of the rows whose battles `ruleSet` plays (of every row when
// none is given).
std::string names(std::string_view separator, std::optional<RuleSet> ruleSet = std::nullopt) {
  std::string text;
  for (const HillSettings& row : hills::kAll) {
    if (ruleSet && row.ruleSet != *ruleSet) continue;
    if (!text.empty()) text += separator;
    text += row.name;
  }
  return text;
}

std::string table() {
  std::string text =
      "[[ *NAME*\n:- *core*\n:- *processes*\n:- *cycles*\n:- *length*\n:- *distance*\n:- *P-space*\n"
      ":- *language*\n:- *warriors*\n";
  for (const HillSettings& row : hills::kAll) {
    text += "|  " + std::string(row.name) + "\n";
    for (const std::uint32_t value : {row.coreSize, row.maxProcesses, row.maxCycles, row.maxLength, row.minDistance}) {
      text += ":- " + std::to_string(value) + "\n";
    }
    text += ":- " + (row.pSpaceSize == 0 ? std::string("none") : std::to_string(row.pSpaceSize)) + "\n";
    text += std::string(":- ") + (row.language == Language::redcode88 ? "'88" : "'94") + "\n";
    text += std::string(":- ") + (row.ruleSet == RuleSet::duel ? "two" : "many") + "\n";
  }
  return text;
}

void replaceAll(std::string& text, std::string_view marker, const std::string& value) {
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
    text.replace(at, marker.size(), value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Usage: hill_table_text INPUT OUTPUT\n";
    return 1;
  }
  std::ifstream input(argv[1], std::ios::binary);
  std::ostringstream read;
  read << input.rdbuf();
  if (!input) {
    std::cerr << argv[1] << ": error: cannot be read\n";
    return 1;
  }
  std::string text = read.str();
  replaceAll(text, "{hill-names}", names(" "));
  replaceAll(text, "{duel-names}", names(" ", RuleSet::duel));
  replaceAll(text, "{hill-list}", names(", "));
  replaceAll(text, "{duel-list}", names(", ", RuleSet::duel));
  replaceAll(text, "{multi-list}", names(", ", RuleSet::multiWarrior));
  replaceAll(text, "{hill-table}", table());
  for (const char* start : {"{hill-", "{duel-", "{multi-"}) {
    if (text.find(start) != std::string::npos) {
      std::cerr << argv[1] << ": error: an unknown marker " << text.substr(text.find(start), 16) << "\n";
      return 1;
    }
  }
  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output << text;
  if (!output.flush()) {
    std::cerr << argv[2] << ": error: cannot be written\n";
    return 1;
  }
  return 0;
}
