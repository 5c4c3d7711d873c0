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

#include "file_io.h"
#include "page.h"
#include "picture.h"
#include "recording.h"
#include "reporter.h"
#include "round_choice.h"
#include "rules.h"
#include "version.h"
#include "warrior_loading.h"

namespace {

struct Options {
  std::vector<std::string> warriors;
  std::string output;
  std::string png;
  std::optional<std::uint64_t> cycle;
  std::optional<std::uint64_t> seed;
  std::optional<std::int32_t> round;
  std::optional<std::uint32_t> at;
  std::optional<std::uint32_t> coreSize;
};

// Parses the command line; --help and --version end the run here.
Options parseOptions(int argc, char** argv) {
  Options options;
  CLI::App app("Plays one round of RedCode warriors and writes a page that replays it.", "Zunwatch");
  app.set_version_flag("--version", "Zunwatch " + std::string(kVersion));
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
  app.add_option("--core-size", options.coreSize, "Core size for sources (default 8000, or the object file's)")
      ->check(CLI::Range(std::uint32_t{1}, rules::kLargestCoreSize));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {
      std::exit(app.exit(error));
    }
    reportFailure({"Zunwatch: " + std::string(error.what()), "Run with --help for more information."});
  }
  if (options.warriors.size() == 1 && (options.seed || options.at)) {
    reportFailure({"Zunwatch: --seed, --round and --at place two warriors; only one was given."});
  }
  if (!options.png.empty() && options.output == options.png) {
    reportFailure({"Zunwatch: the page and the picture cannot be the same file: " + options.output});
  }
  return options;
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
        reportFailure({"Zunwatch: " + *output + " is one of the warriors; it is not overwritten."});
      }
    }
  }
}

std::uint32_t chooseCoreSize(const Options& options) {
  if (options.coreSize) {
    return *options.coreSize;
  }
  for (const std::string& warrior : options.warriors) {
    if (const std::optional<std::uint32_t> size = objectCoreSize(warrior)) {
      return *size;
    }
  }
  return rules::kDefaultCoreSize;
}

std::vector<WatchedWarrior> loadWarriors(const Options& options, std::uint32_t coreSize) {
  std::vector<WatchedWarrior> warriors;
  std::vector<std::string> errors;
  for (const std::string& path : options.warriors) {
    WarriorLoading loading = loadWatchedWarrior(path, coreSize);
    errors.insert(errors.end(), loading.errors.begin(), loading.errors.end());
    if (loading.warrior) {
      warriors.push_back(std::move(*loading.warrior));
    }
  }
  if (!errors.empty()) {
    reportFailure(Failure{errors});
  }
  return warriors;
}

std::uint64_t drawSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) | device();
}

RecordingSetup chooseRound(const Options& options, const std::vector<WatchedWarrior>& warriors,
                           std::uint32_t coreSize) {
  RecordingSetup setup;
  setup.coreSize = coreSize;
  for (const WatchedWarrior& warrior : warriors) {
    setup.programs.push_back({warrior.words, 0, warrior.start});
  }
  if (warriors.size() == 1) {
    return setup;
  }
  RoundChoice choice;
  if (options.at) {
    choice = fixedRound(*options.at, coreSize);
  } else {
    const std::uint64_t seed = options.seed ? *options.seed : drawSeed();
    const std::int32_t round = options.round ? *options.round : 0;
    if (!options.seed) {
      printErrorLine("Zunwatch: seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                     " (give them again with --seed and --round)");
    }
    const std::optional<RoundChoice> placed = tournamentRound(seed, warriors[0], warriors[1], coreSize, round);
    if (!placed) {
      reportFailure({"Zunwatch: the programs cannot be placed in a core of " + std::to_string(coreSize) + " words."});
    }
    choice = *placed;
  }
  setup.programs[0].loadAddress = choice.loadFirst;
  setup.programs[1].loadAddress = choice.loadSecond;
  setup.first = choice.first;
  return setup;
}

std::string pageTitle(const std::vector<WatchedWarrior>& warriors) {
  return warriors.size() == 1 ? warriors[0].name : warriors[0].name + " vs " + warriors[1].name;
}

}  // namespace

int main(int argc, char** argv) {
  prepareStandardStreams();
  const Options options = parseOptions(argc, argv);
  checkOutputsAgainstInputs(options);
  const std::uint32_t coreSize = chooseCoreSize(options);
  const std::vector<WatchedWarrior> warriors = loadWarriors(options, coreSize);
  const RecordingSetup setup = chooseRound(options, warriors, coreSize);
  const std::optional<RecordedRound> recorded = recordRound(setup);
  if (!recorded) {
    reportFailure({"Zunwatch: there is not enough memory for a core of " + std::to_string(coreSize) + " words."});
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
      reportFailure({"Zunwatch: " + options.png + ": the picture could not be made."});
    }
    outputs.push_back({options.png, std::move(*picture)});
  }
  // Both files appear together, or neither does.
  if (const std::optional<WriteFailure> failure = writeFilesAtomically(outputs)) {
    reportFailure({"Zunwatch: " + failure->path + ": " + failure->message});
  }
  for (const std::string& line : round.outcome.lines) {
    printLine(line);
  }
  return finishRun("Zunwatch");
}
