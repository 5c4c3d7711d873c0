// The settings table as the users read it: every row in the README's table
// with its values, and no row there that the tools do not take.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "hill_settings.h"

namespace {

std::string readme() {
  std::ifstream file(ZUN_README_PATH);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The line of the README's table for `row`, between its two newlines.
std::string readmeRow(const HillSettings& row) {
  std::string line = "\n| `";
  line.append(row.name).append("` |");
  for (const std::uint32_t value :
       {row.coreSize, row.maxProcesses, row.maxCycles, row.maxLength, row.minDistance, row.pSpaceSize}) {
    line.append(" ").append(std::to_string(value)).append(" |");
  }
  line.append(row.language == Language::redcode88 ? " '88 |" : " '94 |");
  line.append(row.ruleSet == RuleSet::duel ? " two warriors |\n" : " many warriors |\n");
  return line;
}

TEST(HillTable, TheReadmeShowsEveryRowAsTheToolsTakeIt) {
  const std::string text = readme();
  ASSERT_FALSE(text.empty());
  std::set<std::string> rows;
  for (const HillSettings& row : hills::kAll) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_NE(text.find(readmeRow(row)), std::string::npos) << readmeRow(row);
    rows.insert(std::string(row.name));
  }
  // Every line of the README's table names a row of the tools' table.
  const std::regex line(R"(\n\| `([^`]+)` \| \d+ \| \d+ \| \d+ \| \d+ \| \d+ \| \d+ \| '(88|94) \|)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(rows.contains((*it)[1].str())) << (*it)[1].str();
  }
}

TEST(HillTable, NamesAreUniqueAndTheMultiWarriorRowsAreRefusedWithAReason) {
  std::set<std::string_view> names;
  for (const HillSettings& row : hills::kAll) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_EQ(findHill(row.name)->coreSize, row.coreSize);
    EXPECT_EQ(duelFault(row).has_value(), row.ruleSet == RuleSet::multiWarrior) << row.name;
  }
  EXPECT_EQ(*duelFault(*findHill("94m")),
            "the 94m hill sets many warriors against each other in one battle, and battles of more than two "
            "warriors are not played yet (--hill 94 plays duels with the same settings)");
}

}  // namespace
