// Zunwatch: plays one round of one or two warriors, prints its outcome as the
// emulator does, and writes a page that replays it and, if asked, a picture
// of the core.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "command_help.h"
#include "core_size.h"
#include "page.h"
#include "pair_seed.h"
#include "pending_output.h"
#include "picture.h"
#include "recording.h"
#include "reporter.h"
#include "version.h"
#include "warrior.h"

namespace {

constexpr std::string_view kTool = "Zunwatch";

constexpr const char* kUsage =
    "Usage: Zunwatch [OPTIONS] WARRIOR [WARRIOR] -o PAGE.html [--png CORE.png] [--cycle N]\n"
    "                [--seed N [--round K] | --at ADDRESS] [--core-size N]\n";

struct Options {
  std::vector<std::string> warriors;
  std::string output;
  std::string png;
  std::optional<std::uint64_t> cycle;
  std::optional<std::uint64_t> seed;
  std::optional<std::int32_t> round;
  std::optional<std::int64_t> at;
  std::optional<std::int64_t> coreSize;
};

// A failure is thrown on its way to main, which reports it.
[[noreturn]] void fail(const std::string& line) { throw Failure{{line}}; }

std::string toolError(std::string_view message) { return std::string(kTool) + ": error: " + std::string(message); }

// The options, or the text that --help or --version asks for.
struct CommandLine {
  Options options;
  std::optional<std::string> answer;
};

CommandLine parseOptions(int argc, char** argv) {
  CommandLine line;
  Options& options = line.options;
  CLI::App app("Plays one round of RedCode warriors and writes a page that replays it.", std::string(kTool));
  setUsage(app, kUsage);
  app.set_version_flag("--version", std::string(kTool) + " " + std::string(kVersion));
  app.add_option("WARRIOR", options.warriors, "Source file, or object file NAME.obj; two for a battle")
      ->required()
      ->expected(1, 2);
  app.add_option("-o,--output", options.output, "The replay page to write (HTML)")->required();
  auto* png = app.add_option("--png", options.png, "Also write a picture of the core (PNG)");
  app.add_option("--cycle", options.cycle, "Picture the core after N instructions instead of at the end")
      ->needs(png);
  auto* seed = app.add_option("--seed", options.seed, "Tournament seed: play round --round of the pair's match");
  auto* round = app.add_option("--round", options.round, "The round of the match to play, from 0 (default 0)")
                    ->check(CLI::Range(0, std::numeric_limits<std::int32_t>::max()))
                    ->needs(seed);
  app.add_option("--at", options.at, "Load Program #1 at ADDRESS, moving first, and Program #2 at 0")
      ->excludes(seed)
      ->excludes(round);
  app.add_option("--core-size", options.coreSize, "Core size for sources (default 8000, or the object file's)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    line.answer = app.help();
    return line;
  } catch (const CLI::CallForVersion&) {
    line.answer = std::string(kTool) + " " + std::string(kVersion) + "\n";
    return line;
  } catch (const CLI::ParseError& error) {
    throw Failure{{toolError(error.what()), "Run with --help for more information."}};
  }
  if (options.warriors.size() == 1 && (options.seed || options.at)) {
    fail(toolError("--seed, --round and --at place two warriors; only one was given"));
  }
  if (!options.png.empty() && options.output == options.png) {
    fail(toolError("the page and the picture cannot be the same file: " + options.output));
  }
  if (options.coreSize && !isCoreSize(*options.coreSize)) {
    fail(toolError("--core-size: " + coreSizeRangeFault(*options.coreSize)));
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

WarriorLoad loadRound(const Options& options) {
  const std::optional<std::uint32_t> requested =
      options.coreSize ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*options.coreSize)) : std::nullopt;
  WarriorLoad load = loadWarriors(options.warriors, requested);
  if (!load.errors.empty()) {
    throw Failure{load.errors};
  }
  return load;
}

std::uint64_t drawSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) | device();
}

RecordingSetup chooseRound(const Options& options, const WarriorLoad& load) {
  const std::uint32_t coreSize = load.coreSize.size;
  RecordingSetup setup;
  setup.coreSize = coreSize;
  for (const Warrior& warrior : load.warriors) {
    setup.programs.push_back({warrior.words, 0, warrior.start});
  }
  if (load.warriors.size() == 1) {
    return setup;
  }
  RoundSetup round;
  if (options.at) {
    if (*options.at < 0 || *options.at >= static_cast<std::int64_t>(coreSize)) {
      fail(toolError("--at: " + std::to_string(*options.at) + " is not an address in a core of " +
                     std::to_string(coreSize) + " words (0 to " + std::to_string(coreSize - 1) + ")"));
    }
    round = fixedRound(static_cast<std::uint32_t>(*options.at));
  } else {
    if (const auto fault = placementFault(load.coreSize, kTool)) {
      fail(*fault);
    }
    const std::uint64_t seed = options.seed ? *options.seed : drawSeed();
    const std::int32_t number = options.round ? *options.round : 0;
    if (!options.seed) {
      printErrorLine(std::string(kTool) + ": seed " + std::to_string(seed) + ", round " + std::to_string(number) +
                     " (give them again with --seed and --round)");
    }
    const std::optional<RoundSetup> placed =
        tournamentRound(seed, load.warriors[0], load.warriors[1], coreSize, number);
    if (!placed) {
      fail(toolError("the programs cannot be placed in a core of " + std::to_string(coreSize) + " words"));
    }
    round = *placed;
  }
  setup.programs[0].loadAddress = round.load[0];
  setup.programs[1].loadAddress = round.load[1];
  setup.first = static_cast<std::uint32_t>(round.first);
  return setup;
}

std::string pageTitle(const std::vector<Warrior>& warriors) {
  return warriors.size() == 1 ? warriors[0].name : warriors[0].name + " vs " + warriors[1].name;
}

int watchRound(const Options& options) {
  checkOutputsAgainstInputs(options);
  const WarriorLoad load = loadRound(options);
  const std::vector<Warrior>& warriors = load.warriors;
  const RecordingSetup setup = chooseRound(options, load);
  const std::optional<RecordedRound> recorded = recordRound(setup);
  if (!recorded) {
    fail(toolError("there is not enough memory for a core of " + std::to_string(setup.coreSize) + " words"));
  }
  const RecordedRound& round = *recorded;

  PageContent content;
  content.title = pageTitle(warriors);
  content.round = &round;
  std::vector<std::string> names;
  for (std::size_t p = 0; p < warriors.size(); ++p) {
    content.programs.push_back({warriors[p].name, setup.programs[p].loadAddress,
                                static_cast<std::uint32_t>(warriors[p].words.size())});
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
  prepareStandardStreams();
  try {
    const CommandLine line = parseOptions(argc, argv);
    if (line.answer) {
      printText(*line.answer);
      return finishRun(kTool);
    }
    return watchRound(line.options);
  } catch (const Failure& failure) {
    for (const std::string& text : failure.lines) {
      printErrorLine(text);
    }
    return 1;
  }
}
