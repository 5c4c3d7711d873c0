// Zunwatch: plays one round of one or two warriors, prints its outcome as the
// emulator does, and writes a page that replays it and, if asked, a picture
// of the core.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli_tool.h"
#include "core_size.h"
#include "hill_options.h"
#include "match_rules.h"
#include "page.h"
#include "pair_seed.h"
#include "pending_output.h"
#include "picture.h"
#include "recording.h"
#include "reporter.h"
#include "rules.h"
#include "version.h"
#include "warrior.h"

namespace {

constexpr std::string_view kTool = "Zunwatch";

constexpr const char* kUsage =
    "Usage: Zunwatch [OPTIONS] WARRIOR [WARRIOR] -o PAGE.html [--png CORE.png] [--cycle N]\n"
    "                [--seed N [--round K] | --at ADDRESS] [--core-size N]\n"
    "       Zunwatch --hill NAME [OPTIONS] WARRIOR WARRIOR -o PAGE.html [--seed N] [--round K]\n"
    "                [--placement-seed R] [--hill-arithmetic]\n";

struct Options {
  std::vector<std::string> warriors;
  std::string output;
  std::string png;
  std::optional<std::uint64_t> cycle;
  std::optional<std::uint64_t> seed;
  std::optional<std::int32_t> round;
  std::optional<std::int64_t> at;
  // --core-size, and the '94 rules.
  HillOptions rules;
};

std::string toolError(std::string_view message) { return errorLine(kTool, message); }

CommandLine<Options> parseOptions(int argc, char** argv) {
  CommandLine<Options> line;
  Options& options = line.options;
  CLI::App app("Plays one round of RedCode warriors and writes a page that replays it.", std::string(kTool));
  setUsage(app, kUsage);
  addVersionFlag(app);
  app.add_option("WARRIOR", options.warriors, "Source file, or object file NAME.obj; two for a battle")
      ->required()
      ->expected(1, 2);
  app.add_option("-o,--output", options.output, "The replay page to write (HTML)")->required();
  auto* png = app.add_option("--png", options.png, "Also write a picture of the core (PNG)");
  app.add_option("--cycle", options.cycle, "Picture the core after N instructions instead of at the end")
      ->needs(png);
  auto* seed = app.add_option("--seed", options.seed, "Tournament seed: play round --round of the pair's match");
  auto* round = app.add_option("--round", options.round, "The round of the match to play, from 0 (default 0)")
                    ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()));
  auto* at = app.add_option("--at", options.at, "Load Program #1 at ADDRESS, moving first, and Program #2 at 0")
                 ->excludes(seed)
                 ->excludes(round);
  app.add_option("--core-size", options.rules.coreSize,
                 "Core size for sources (default 8000, or the object file's; with --hill, the hill's)");
  app.add_option("--hill", options.rules.hill, "Play by the '94 rules with the settings of hill NAME: " + hillNames())
      ->excludes(at);
  app.add_option("--max-processes", options.rules.maxProcesses, "With --hill: processes per warrior");
  app.add_option("--max-cycles", options.rules.maxCycles, "With --hill: turns of each warrior before a tie");
  app.add_option("--max-length", options.rules.maxLength, "With --hill: the most instructions of a warrior");
  app.add_option("--min-distance", options.rules.minDistance, "With --hill: the least distance between the warriors");
  app.add_option("--pspace-size", options.rules.pSpaceSize, "With --hill: P-space cells of each warrior, 0 for none");
  app.add_option("--placement-seed", options.rules.placementSeed,
                 "With --hill: the first random value of the match, 1 to 2147483646 (default: the pair's own)");
  app.add_flag("--hill-arithmetic", options.rules.hillArithmetic,
               "With --hill: read sources' sums as the hills' assembler did (10-2*3+1 is 3)");
  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  if (options.warriors.size() == 1 && (options.seed || options.at)) {
    fail(toolError("--seed, --round and --at place two warriors; only one was given"));
  }
  if (!options.png.empty() && options.output == options.png) {
    fail(toolError("the page and the picture cannot be the same file: " + options.output));
  }
  if (options.round && !options.seed && !options.rules.placementSeed) {
    fail(toolError("--round requires --seed (or, with --hill, --placement-seed)"));
  }
  if (!options.rules.hill.empty() && options.warriors.size() != 2) {
    fail(toolError("--hill plays a match of two warriors; one was given"));
  }
  return line;
}

// Refuses an output that would replace one of the warriors.
void checkOutputsAgainstInputs(const Options& options) {
  for (const std::string* output : {&options.output, &options.png}) {
    if (output->empty()) {
      continue;
    }
    for (const std::string& warrior : options.warriors) {
      std::error_code error;
      if (std::filesystem::equivalent(*output, warrior, error)) {
        fail(*output + ": error: is one of the warriors; it is not overwritten");
      }
    }
  }
}

WarriorLoad loadRound(const Options& options, const std::optional<Rules94>& rules) {
  const std::optional<std::uint32_t> requested =
      options.rules.coreSize ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*options.rules.coreSize))
                             : std::nullopt;
  WarriorLoad load = rules ? loadWarriors(options.warriors, *rules) : loadWarriors(options.warriors, requested);
  if (!load.errors.empty()) {
    throw Failure{load.errors};
  }
  return load;
}

// The tournament seed: --seed, or one drawn and told, with the round, so
// that the run can be repeated.
std::uint64_t chosenSeed(const Options& options) {
  if (options.seed) {
    return *options.seed;
  }
  const std::uint64_t seed = drawnSeed();
  printErrorLine(std::string(kTool) + ": seed " + std::to_string(seed) + ", round " +
                 std::to_string(options.round ? *options.round : 0) + " (give them again with --seed and --round)");
  return seed;
}

// The round that the options choose: its match, standing at its start, and
// the round's number in it. One warrior runs alone and --at places a round
// by hand (neither goes with --hill); else it is round --round of the
// pair's match, placed from --placement-seed or from the pair's seed of
// --seed (drawn when there is none).
struct ChosenRound {
  std::unique_ptr<MatchRounds> match;
  std::int32_t round = 0;
};

ChosenRound chooseRound(const Options& options, const ChosenRules& chosen, const MatchRules& rules,
                        const WarriorLoad& load) {
  const std::uint32_t coreSize = rules.coreSize();
  std::vector<MatchProgram> programs;
  for (const Warrior& warrior : load.warriors) {
    programs.push_back(matchProgram(warrior));
  }
  if (programs.size() == 1) {
    return {placedRound(coreSize, programs, RoundSetup{}), 0};
  }
  if (options.at) {
    if (*options.at < 0 || *options.at >= static_cast<std::int64_t>(coreSize)) {
      fail(toolError("--at: " + std::to_string(*options.at) + " is not an address in a core of " +
                     std::to_string(coreSize) + " words (0 to " + std::to_string(coreSize - 1) + ")"));
    }
    return {placedRound(coreSize, programs, fixedRound(static_cast<std::uint32_t>(*options.at))), 0};
  }
  std::int32_t s = 0;
  if (chosen.placementSeed) {
    s = *chosen.placementSeed;
    if (options.seed) {
      fail(toolError("--seed: the match's first random value is --placement-seed; give one of them"));
    }
  } else {
    if (const auto fault = placementFault(load.coreSize, kTool); fault && !rules.canPlace()) {
      fail(*fault);
    }
    s = pairSeed(chosenSeed(options), load.warriors[0], load.warriors[1]);
  }
  // A match long enough to hold any round that --round can name.
  constexpr std::int32_t kRounds = std::numeric_limits<std::int32_t>::max();
  return {rules.match({programs[0], programs[1]}, s, kRounds), options.round ? *options.round : 0};
}

std::string pageTitle(const std::vector<Warrior>& warriors) {
  return warriors.size() == 1 ? warriors[0].name : warriors[0].name + " vs " + warriors[1].name;
}

int watchRound(const Options& options) {
  checkOutputsAgainstInputs(options);
  Result<ChosenRules> chosenResult = chooseRules(options.rules, kTool);
  if (!chosenResult.ok()) {
    throw chosenResult.failure();
  }
  const ChosenRules& chosen = chosenResult.value();
  const WarriorLoad load = loadRound(options, chosen.rules);
  for (const std::string& warning : load.warnings) {
    if (chosen.rules) {
      printErrorLine(warning);
    }
  }
  const std::vector<Warrior>& warriors = load.warriors;
  const MatchRules rules =
      MatchRules::chosen(load.coreSize.size, chosen.rules ? std::optional(chosen.rules->settings) : std::nullopt);
  const ChosenRound chosenRound = chooseRound(options, chosen, rules, load);
  MatchRounds& match = *chosenRound.match;
  const std::unique_ptr<MatchPlayer> player = rules.player();
  if (!player) {
    fail(toolError("there is not enough memory for a core of " + std::to_string(rules.coreSize()) + " words"));
  }
  match.advanceTo(chosenRound.round, *player);
  if (!match.setup()) {
    fail(toolError("the programs cannot be placed in a core of " + std::to_string(rules.coreSize()) + " words"));
  }
  // A round ends by its turn limit at the latest: so many turns of each warrior.
  const std::uint64_t mostSteps =
      rules.hillSettings() ? std::uint64_t{rules.hillSettings()->maxCycles} * match.programs().size() : rules::kCycleBudget;
  const RecordedRound round = recordRound(match, *player, mostSteps);

  PageContent content;
  content.title = pageTitle(warriors);
  content.round = &round;
  content.rules94 = rules.hillSettings().has_value();
  std::vector<std::string> names;
  for (std::size_t p = 0; p < warriors.size(); ++p) {
    content.programs.push_back(
        {warriors[p].name, round.setup.load[p], static_cast<std::uint32_t>(warriors[p].words.size())});
    names.push_back(warriors[p].name);
  }

  std::vector<OutputFile> outputs = {{options.output, battlePage(content)}};
  if (!options.png.empty()) {
    const std::size_t steps = options.cycle ? static_cast<std::size_t>(*options.cycle) : round.trace.steps.size();
    std::optional<std::string> picture = encodePng(drawCore(round.trace, names, steps));
    if (!picture) {
      fail(options.png + ": error: the picture could not be made");
    }
    outputs.push_back({options.png, std::move(*picture)});
  }
  // Both files appear together, or neither does.
  if (const std::optional<WriteFailure> failure = writeOutputFiles(outputs)) {
    fail(failure->line());
  }
  for (const std::string& line : round.outcome.lines) {
    printLine(line);
  }
  return finishRun(kTool);
}

}  // namespace

int main(int argc, char** argv) {
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, watchRound);
}
