// The options of the settings read the same in every tool that takes
// --hill: one list of rows, one wording of each option's help (Zunopt, which
// always plays a row, without "With --hill:").

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "hill_settings.h"
#include "support/run_process.h"
#include "support/temp_dir.h"

namespace {

using namespace testing_support;

// The help's lines of the options that addHillOptions adds, in order, with
// CLI11's column and its notes of excluded options taken out.
std::vector<std::string> hillLines(const char* tool) {
  TempDir dir;
  const ProcessResult help = runProcess(tool, {"--help"}, dir.path());
  EXPECT_EQ(help.status, 0) << tool;
  static const std::regex option(
      R"(^  (--hill|--core-size|--max-processes|--max-cycles|--max-length|--min-distance|--pspace-size|)"
      R"(--placement-seed|--hill-arithmetic|--c-arithmetic)( [A-Z]+)?( Excludes: [-a-z ]+)? +(.*)$)");
  std::vector<std::string> lines;
  std::istringstream text(help.out);
  for (std::string line; std::getline(text, line);) {
    std::smatch match;
    if (std::regex_match(line, match, option)) {
      lines.push_back(match[1].str() + ": " + match[4].str());
    }
  }
  return lines;
}

TEST(HillOptions, EveryToolWordsThemAlike) {
  const std::vector<std::string> zuntour = hillLines(ZUNTOUR_PATH);
  ASSERT_EQ(zuntour.size(), 10u);
  EXPECT_EQ(zuntour[0], "--hill: Play by the '94 rules with the settings of hill NAME: " + hillNames());
  EXPECT_EQ(hillLines(ZUNWATCH_PATH), zuntour);
  std::vector<std::string> zunopt = hillLines(ZUNOPT_PATH);
  ASSERT_EQ(zunopt.size(), zuntour.size());
  EXPECT_EQ(zunopt[0], "--hill: Play by the '94 rules with the settings of hill NAME (default 94nop): " + hillNames());
  for (std::size_t i = 1; i < zuntour.size(); ++i) {
    std::string expected = zuntour[i];
    const std::string prefix = "With --hill: ";
    if (const std::size_t at = expected.find(prefix); at != std::string::npos) {
      expected.erase(at, prefix.size());
      expected[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(expected[at])));
    }
    EXPECT_EQ(zunopt[i], expected);
  }
}

}  // namespace
