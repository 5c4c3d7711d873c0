/*
 * Registers the shared settings options on a tool's CLI11 app and words their help to suit whether
 * the tool has a default hill. Parsing writes straight into the caller's HillOptions, which must
 * therefore outlive the parse. Values are only stored here, and numbers not given stay empty,
 * which is how anyGiven tells them apart.
 */
#include "hill_options.h"

#include <CLI/CLI.hpp>
#include <cctype>

#include "hill_settings.h"

CLI::Option* addHillOptions(CLI::App& app, HillOptions& options, std::string_view defaultHill) {
  // The help of an option that only a row takes: tools without a default
  // row say that it needs --hill.
  const auto rowOnly = [&](std::string text) {
    // "processes per warrior" becomes "With --hill: processes per warrior" here, or "Processes per
    // warrior" when there is a default hill. The cast below is needed because toupper is undefined
    // for negative char values.
    if (defaultHill.empty()) {
      return "With --hill: " + text;
    }
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
  };
  const std::string hillDefault = defaultHill.empty() ? "" : " (default " + std::string(defaultHill) + ")";
  CLI::Option* hill = app.add_option(
      "--hill", options.hill, "Play by the '94 rules with the settings of hill NAME" + hillDefault + ": " + hillNames());
  // This one bypasses rowOnly because it also applies without a hill, which is why hillOnly()
  // leaves it out.
  app.add_option("--core-size", options.coreSize,
                 "The core size (default: the hill's, else the object files', else 8000); a hill with P-space "
                 "then gives each warrior core size / 16 cells");
  app.add_option("--max-processes", options.maxProcesses, rowOnly("processes per warrior"));
  app.add_option("--max-cycles", options.maxCycles, rowOnly("turns of each warrior before a round is a tie"));
  app.add_option("--max-length", options.maxLength, rowOnly("the most instructions of a warrior, 1 to 500"));
  app.add_option("--min-distance", options.minDistance, rowOnly("the least distance between the warriors"));
  app.add_option("--pspace-size", options.pSpaceSize, rowOnly("P-space cells of each warrior, 0 for none"));
  app.add_option("--placement-seed", options.placementSeed,
                 rowOnly("the first random value of every match, 1 to 2147483646 (default: from --seed)"));
  app.add_flag(
      "--hill-arithmetic", options.hillArithmetic,
      rowOnly("read sources' sums as the hills' assembler did, 10-2*3+1 is 3 (the default of the hills' rows)"));
  app.add_flag("--c-arithmetic", options.cArithmetic,
               rowOnly("read sources' sums as C does, 10-2*3+1 is 5, with a warning where the hills' reading "
                       "differs"));
  return hill;
}
