// Zunopt: tunes the constants of a RedCode warrior against a benchmark of
// warriors, reproducibly, on every core and over the shards of a cluster.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli_tool.h"
#include "file_io.h"
#include "folder_files.h"
#include "hill_options.h"
#include "play_settings.h"
#include "pair_seed.h"
#include "pairing.h"
#include "pending_output.h"
#include "reporter.h"
#include "result_file.h"
#include "results.h"
#include "source_values.h"
#include "tuner.h"
#include "tuning.h"
#include "tuning_progress.h"
#include "tuning_report.h"
#include "version.h"

namespace {

constexpr std::string_view kTool = "Zunopt";
constexpr std::string_view kDefaultHill = "94nop";
// The exit status of a run stopped by a signal after it saved its results.
constexpr int kInterruptedStatus = 130;

struct Options {
  std::string warrior;
  std::vector<std::string> vary;
  std::vector<std::string> bench;
  std::vector<std::string> merge;
  std::string resume;
  std::int64_t rounds = 100;
  std::string seed;
  std::optional<std::int64_t> threads;
  std::string json;
  std::string csv;
  std::string best;
  std::string shard;
  std::int64_t top = 10;
  bool dryRun = false;
  bool quiet = false;
  HillOptions rules;
  // Which options were given, for --resume and --merge, which take few.
  std::vector<std::string> given;
};

// Whether the run prints its table: not with --quiet when an output goes to
// standard output, which then holds that output alone.
bool showsTable(const Options& options) {
  const bool toStandardOutput =
      options.json == kStandardOutput || options.csv == kStandardOutput || options.best == kStandardOutput;
  return !(options.quiet && toStandardOutput);
}

std::string optionError(std::string_view option, std::string_view message) {
  return errorLine(kTool, std::string(option) + ": " + std::string(message));
}

// Set by SIGINT and SIGTERM: the run stops after the candidate being
// collected and saves what it played.
volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) { stopRequested = 1; }

void catchStopSignals() {
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction current {};
    // A signal ignored when the run started stays ignored.
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

void addOptions(CLI::App& app, Options& options) {
  app.add_option("WARRIOR", options.warrior, "The source whose constants are tuned");
  app.add_option("--vary", options.vary, "NAME=LO..HI[/STEP]: an EQU of the source, or a name it uses, and its range")
      ->allow_extra_args(false);
  app.add_option("--bench", options.bench, "The benchmark: sources, object files, directories of them")
      ->expected(0, CLI::detail::expected_max_vector_size);
  app.add_option("--rounds", options.rounds, "Rounds of each match of the last stage (default 100)");
  app.add_option("--seed", options.seed, "Seed of the placements, 0 to 18446744073709551615 (default: drawn)");
  app.add_option("--threads", options.threads, "Worker threads (default: every core)");
  app.add_option("--json", options.json, "Write the run's results as JSON to FILE (--resume: its file)");
  app.add_option("--csv", options.csv, "Write one CSV row per candidate played to FILE (-: standard output)");
  app.add_option("-o,--output", options.best, "Write the best candidate's source to FILE (-: standard output)");
  app.add_option("--top", options.top, "Candidates in the table (default 10)");
  app.add_option("--shard", options.shard, "Play only shard I of N of the current stage (I/N); needs --json");
  app.add_option("--resume", options.resume, "Go on with the run whose results FILE holds");
  app.add_option("--merge", options.merge, "Combine the JSON results of the shards of one stage")
      ->expected(0, CLI::detail::expected_max_vector_size);
  app.add_flag("--dry-run", options.dryRun, "Show the stages, candidates and matches, and stop");
  app.add_flag("--quiet", options.quiet, "Show no progress bar; with an output to -, print no table either");
  addHillOptions(app, options.rules, kDefaultHill);
  addVersionFlag(app);
}

constexpr const char* kUsage =
    "Usage: Zunopt [OPTIONS] --vary NAME=LO..HI[/STEP]... --bench WARRIOR_OR_DIR... WARRIOR\n"
    "       Zunopt --resume RESULT.json [--threads N] [--shard I/N] [--json FILE] [--csv FILE] [-o FILE]\n"
    "       Zunopt --merge RESULT.json... [--json FILE] [--csv FILE] [-o FILE]\n";

CommandLine<Options> parseOptions(int argc, char** argv) {
  CLI::App app("Tunes the constants of a RedCode warrior against a benchmark of warriors.", std::string(kTool));
  setUsage(app, kUsage);
  CommandLine<Options> line;
  Options& options = line.options;
  addOptions(app, options);
  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  std::erase(options.bench, "");
  std::erase(options.merge, "");
  // --bench takes the words after it, so a WARRIOR that ends the command
  // line is the last of them.
  if (options.warrior.empty() && options.bench.size() >= 2 && options.resume.empty()) {
    options.warrior = options.bench.back();
    options.bench.pop_back();
  }
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 0) {
      options.given.push_back(option->get_name());
    }
  }
  if (app.count("--merge") > 0 && options.merge.empty()) {
    fail(optionError("--merge", "no result file to merge"));
  }
  return line;
}

// Refuses the options that a --resume or --merge run does not take.
void onlyOptions(const Options& options, std::string_view mode, const std::vector<std::string>& allowed) {
  for (const std::string& option : options.given) {
    if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
      std::string list;
      for (const std::string& name : allowed) {
        list += (list.empty() ? "" : ", ") + name;
      }
      fail(optionError(mode, "takes " + list + " only, not " + (option.empty() ? "WARRIOR" : option) +
                                 ": the run's settings are in its results"));
    }
  }
}

std::optional<Shard> checkRunOptions(const Options& options) {
  checkThreadsOption(kTool, options.threads);
  if (options.top < 1) {
    fail(optionError("--top", std::to_string(options.top) + " is not a number of candidates of 1 or more"));
  }
  if (options.shard.empty()) {
    return std::nullopt;
  }
  const std::optional<Shard> shard = parseShard(options.shard);
  if (!shard) {
    fail(optionError("--shard", "'" + options.shard + "' is not I/N with 1 <= I <= N"));
  }
  if (options.json.empty()) {
    fail(optionError("--shard", "a shard's results are merged from its JSON: give --json FILE"));
  }
  if (!options.best.empty()) {
    fail(optionError("--shard", "a shard knows no best candidate: give -o to the merge"));
  }
  return shard;
}

std::string resultText(const std::string& path) {
  Result<std::string> text = readResultFile(path, read_bound::kTuningResult, "a Zunopt result");
  if (!text.ok()) {
    fail(text.failure().lines);
  }
  return std::move(text.value());
}

Tuning readTuning(const std::string& path) {
  Result<Tuning> parsed = parseTuning(resultText(path));
  if (!parsed.ok()) {
    fail(errorLine(path, parsed.failure().lines.front()));
  }
  return std::move(parsed.value());
}

// The benchmark's files: each file as given, each directory's sources and
// object files in the order of their names.
std::vector<std::string> benchFiles(const std::vector<std::string>& given) {
  std::vector<std::string> files;
  for (const std::string& path : given) {
    std::error_code code;
    if (!std::filesystem::is_directory(path, code)) {
      files.push_back(path);
      continue;
    }
    Result<std::vector<std::string>> found = folderFiles(path, {kSourceFileSuffix, kObjectFileSuffix});
    if (!found.ok()) {
      fail(found.failure().lines);
    }
    if (found.value().empty()) {
      fail(path + ": error: holds no warrior (no .red or .obj file)");
    }
    files.insert(files.end(), found.value().begin(), found.value().end());
  }
  return files;
}

PlaySettings chosenRules(const HillOptions& options) {
  HillOptions withHill = options;
  if (withHill.hill.empty()) {
    withHill.hill = std::string(kDefaultHill);
  }
  withHill.placementSeed.reset();
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(withHill, kTool);
  if (!chosen.ok()) {
    fail(chosen.failure().lines);
  }
  return *chosen.value();
}

std::string readSource(const std::string& path) {
  const SourceText source = readSourceFile(path);
  if (source.error) {
    fail(path + ": error: " + *source.error);
  }
  return source.text;
}

// Whether the assembler knows `name` without the source: a predefined name.
bool isPredefined(const std::string& name, const PlaySettings& rules) {
  AssemblyOptions options;
  options.coreSize = rules.settings.coreSize;
  options.settings = rules.settings;
  return assemble("DAT " + name + "\n", options).succeeded();
}

// The variations, each checked against the source.
std::vector<Variation> variations(const Options& options, const std::string& source, const PlaySettings& rules,
                                  std::vector<bool>& byEqu) {
  if (options.vary.empty()) {
    throw commandLineFailure(kTool, "nothing to vary: give --vary NAME=LO..HI[/STEP]");
  }
  std::vector<Variation> list;
  for (const std::string& text : options.vary) {
    Result<Variation> parsed = parseVariation(text);
    if (!parsed.ok()) {
      fail(optionError("--vary", parsed.failure().lines.front()));
    }
    const Variation& variation = parsed.value();
    if (std::any_of(list.begin(), list.end(), [&](const Variation& v) { return v.name == variation.name; })) {
      fail(optionError("--vary", variation.name + " is varied twice"));
    }
    if (isPredefined(variation.name, rules)) {
      fail(optionError("--vary", variation.name + " is predefined by the hill's settings: vary a name of " +
                                     options.warrior + "'s own"));
    }
    const bool equ = definesByEqu(source, variation.name);
    if (!equ && !usesName(source, variation.name)) {
      fail(optionError("--vary", options.warrior + " has no EQU of " + variation.name +
                                     " and does not use the name (names are case-sensitive)"));
    }
    byEqu.push_back(equ);
    list.push_back(variation);
  }
  if (Grid(list).size() > kMaxCandidates) {
    fail(optionError("--vary", "the grid has more than " + std::to_string(kMaxCandidates) +
                                   " candidates: take fewer values or a larger STEP"));
  }
  return list;
}

// Loads the benchmark; each warrior must assemble, and no source of it may
// use a name that is varied, since Zuntour's -D, which replays the games,
// would set it there too.
std::vector<Warrior> loadBench(const std::vector<std::string>& files, const PlaySettings& rules,
                               const std::vector<Variation>& varied) {
  if (files.empty()) {
    throw commandLineFailure(kTool, "no benchmark: give --bench with warriors or directories of them");
  }
  if (files.size() > kMaxBench) {
    fail(optionError("--bench", std::to_string(files.size()) + " warriors, more than " + std::to_string(kMaxBench)));
  }
  WarriorLoad load = loadWarriors(files, rules);
  for (const std::string& warning : load.warnings) {
    printErrorLine(warning);
  }
  if (!load.errors.empty()) {
    fail(load.errors);
  }
  for (const std::string& file : files) {
    if (isObjectFileName(file)) {
      continue;
    }
    const std::string text = readSource(file);
    for (const Variation& variation : varied) {
      if (usesName(text, variation.name)) {
        fail(file + ": error: uses " + variation.name +
             ", which --vary sets: the Zuntour commands that replay the games would set it here too; "
             "rename it in one of the two");
      }
    }
  }
  return std::move(load.warriors);
}

// A new run's state and setup from its options.
Tuning newRun(const Options& options, TuningSetup& setup) {
  if (options.warrior.empty()) {
    throw commandLineFailure(kTool, "no warrior to tune");
  }
  const std::int64_t rounds = options.rounds;
  if (rounds < 1 || rounds > kMaxRounds) {
    fail(optionError("--rounds",
                     std::to_string(rounds) + " is not a number of rounds from 1 to " + std::to_string(kMaxRounds)));
  }
  Tuning tuning;
  TuningSettings& settings = tuning.settings;
  settings.version = std::string(kVersion);
  settings.seed = seedOption(kTool, options.seed);
  setup.rules = chosenRules(options.rules);
  if (options.rules.placementSeed) {
    constexpr std::int64_t kLargestRandom = 2147483646;
    if (*options.rules.placementSeed < 1 || *options.rules.placementSeed > kLargestRandom) {
      fail(optionError("--placement-seed", std::to_string(*options.rules.placementSeed) +
                                               " is not a random value from 1 to " + std::to_string(kLargestRandom)));
    }
    settings.placementSeed = static_cast<std::int32_t>(*options.rules.placementSeed);
  } else {
    // Derived from the seed as a pair's first value is, with no programs.
    settings.placementSeed = pairSeed(settings.seed, 0, 0);
  }
  settings.hill = options.rules;
  settings.hill.placementSeed.reset();
  if (settings.hill.hill.empty()) {
    settings.hill.hill = std::string(kDefaultHill);
  }
  setup.source = readSource(options.warrior);
  settings.warriorFile = options.warrior;
  settings.sourceHash = textHash(setup.source);
  settings.variations = variations(options, setup.source, setup.rules, settings.byEqu);
  settings.rounds = static_cast<std::int32_t>(rounds);
  setup.bench = loadBench(benchFiles(options.bench), setup.rules, settings.variations);
  settings.bench = warriorEntries(setup.bench);
  settings.stages = racingPlan(tuning.grid().size(), settings.rounds);
  // The name, from the first candidate that assembles as the warrior is;
  // the file's name when the source has no ;name line.
  const CandidateLoad first = loadCandidate(setup, settings, tuning.grid().values(0));
  settings.warriorName = first.warrior && !first.warrior->name.empty()
                             ? first.warrior->name
                             : std::filesystem::path(options.warrior).stem().string();
  return tuning;
}

// The setup of a run read back from its results: the files must be those
// it started with.
TuningSetup resumedSetup(const TuningSettings& settings) {
  TuningSetup setup;
  setup.rules = chosenRules(settings.hill);
  setup.source = readSource(settings.warriorFile);
  if (textHash(setup.source) != settings.sourceHash) {
    fail(settings.warriorFile + ": error: changed since the run started: its results cannot go on with it");
  }
  std::vector<std::string> files;
  for (const WarriorEntry& entry : settings.bench) {
    files.push_back(entry.file);
  }
  setup.bench = loadBench(files, setup.rules, settings.variations);
  const std::vector<WarriorEntry> loaded = warriorEntries(setup.bench);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i].hash != settings.bench[i].hash) {
      fail(loaded[i].file + ": error: changed since the run started: its results cannot go on with it");
    }
  }
  return setup;
}

// The outputs, opened before the first round and published after the last.
struct Outputs {
  std::optional<PendingOutput> json;
  std::optional<PendingOutput> csv;
  std::optional<PendingOutput> best;
};

Outputs openOutputs(const Options& options, const std::string& json, const std::vector<std::string>& inputs) {
  // A resumed run writes its results back to their file.
  Result<std::vector<std::optional<PendingOutput>>> files = openNamedOutputs(
      kTool, {{"--json", json, options.resume}, {"--csv", options.csv}, {"-o", options.best}}, inputs);
  if (!files.ok()) {
    fail(files.failure().lines);
  }
  std::vector<std::optional<PendingOutput>>& opened = files.value();
  return Outputs{std::move(opened[0]), std::move(opened[1]), std::move(opened[2])};
}

void commitOutputs(Outputs& outputs, const Tuning& tuning, const std::string& source) {
  if (outputs.json) {
    outputs.json->write(tuningJson(tuning));
  }
  if (outputs.csv) {
    outputs.csv->write(tuningCsv(tuning));
  }
  if (outputs.best) {
    outputs.best->write(bestSource(tuning, source, kVersion));
  }
  if (const auto failure = finishOutputs({&outputs.json, &outputs.csv, &outputs.best})) {
    fail(failure->line());
  }
}

// Candidates that do not assemble, reported one by one before the rest are
// only counted.
constexpr std::uint64_t kSkippedShown = 10;

// Follows the run: the progress line, the best so far, the stop signals.
class RunFollower : public TuningObserver {
 public:
  RunFollower(const Tuning& tuning, TuningProgress* progress) : tuning_(tuning), progress_(progress) {}

  void startStage(std::size_t stage, std::uint64_t candidates) {
    stage_ = stage;
    best_.reset();
    if (progress_ != nullptr) {
      progress_->startStage(stage, tuning_.settings.stages.size(), candidates);
    }
  }

  bool candidateDone(std::uint64_t index) override {
    const auto played = tuning_.played.find(index);
    if (played != tuning_.played.end() && played->second.size() > stage_) {
      const Tally tally = total(played->second[stage_]);
      if (!best_ || ranksBefore(tally, index, total(tuning_.played.at(*best_)[stage_]), *best_)) {
        best_ = index;
      }
    } else if (++skipped_ <= kSkippedShown) {
      const std::string& error = tuning_.skipped.at(index);
      printErrorLine(std::string(kTool) + ": skipped the candidate " +
                     valuesText(tuning_.settings, tuning_.grid().values(index)) +
                     ", which does not assemble: " + error.substr(0, error.find('\n')));
      if (skipped_ == kSkippedShown) {
        printErrorLine(std::string(kTool) + ": further candidates that do not assemble are listed only in the results");
      }
    }
    if (progress_ != nullptr) {
      std::string best;
      if (best_) {
        char score[32];
        std::snprintf(score, sizeof score, "%.3f", total(tuning_.played.at(*best_)[stage_]).mean());
        best = std::string(score) + " (" + valuesText(tuning_.settings, tuning_.grid().values(*best_)) + ")";
      }
      progress_->candidateDone(best);
    }
    return stopRequested == 0;
  }

  void roundsPlayed(std::uint64_t rounds, std::uint64_t instructions) override {
    rounds_ += rounds;
    instructions_ += instructions;
    if (progress_ != nullptr) {
      progress_->roundsPlayed(rounds);
    }
  }

  void tick() override {
    if (progress_ != nullptr) {
      progress_->tick();
    }
  }

  std::uint64_t rounds() const { return rounds_; }
  std::uint64_t instructions() const { return instructions_; }

 private:
  const Tuning& tuning_;
  TuningProgress* progress_;
  std::size_t stage_ = 0;
  std::optional<std::uint64_t> best_;
  std::uint64_t rounds_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t skipped_ = 0;
};

// The rounds a run still plays, for the time left: the stages from the
// current one, as planned, shared among the shards.
std::uint64_t roundsLeft(const Tuning& tuning, std::size_t from, std::uint32_t shards) {
  std::uint64_t rounds = 0;
  for (std::size_t stage = from; stage < tuning.settings.stages.size(); ++stage) {
    const Stage& planned = tuning.settings.stages[stage];
    rounds += planned.candidates * tuning.settings.bench.size() * static_cast<std::uint64_t>(planned.rounds);
  }
  return rounds / shards;
}

// The lines after the table: what was played, and what is left to do.
std::string closingText(const Tuning& tuning, const std::string& json, bool interrupted) {
  const std::optional<std::size_t> stage = tuning.currentStage();
  if (!stage) {
    return "";
  }
  const std::string stages = std::to_string(tuning.settings.stages.size());
  std::string text;
  if (tuning.settings.shard) {
    text = "Shard " + shardText(*tuning.settings.shard) + " of stage " +
           std::to_string(tuning.settings.shardStage + 1) + " of " + stages + " played; merge the shards with --merge\n";
  } else {
    text = (interrupted ? "Stopped in stage " : "Stages played up to stage ") + std::to_string(*stage + 1) + " of " +
           stages + (json.empty() ? "; give --json FILE to keep a run that can go on\n"
                                  : "; go on with: Zunopt --resume " + json + "\n");
  }
  return text;
}

int playRun(Tuning& tuning, const TuningSetup& setup, const Options& options, const std::optional<Shard>& shard,
            const std::string& json, const std::vector<std::string>& inputs) {
  Outputs outputs = openOutputs(options, json, inputs);
  const unsigned threads = threadCount(options.threads);
  std::optional<TuningProgress> progress;
  const std::optional<std::size_t> firstStage = tuning.currentStage();
  if (!options.quiet && ::isatty(STDERR_FILENO) && firstStage) {
    progress.emplace(stderr, roundsLeft(tuning, *firstStage, shard ? shard->count : 1));
  }
  RunFollower follower(tuning, progress ? &*progress : nullptr);
  const auto started = std::chrono::steady_clock::now();
  bool interrupted = false;
  if (shard) {
    tuning.settings.shard = shard;
    tuning.settings.shardStage = firstStage.value_or(tuning.settings.stages.size() - 1);
  }
  for (std::optional<std::size_t> stage = firstStage; stage && !interrupted; stage = tuning.currentStage()) {
    const std::vector<std::uint64_t> candidates = candidatesLeft(tuning, *stage, shard.value_or(Shard{1, 1}));
    follower.startStage(*stage, candidates.size());
    const Result<bool> played = playStage(setup, tuning, *stage, candidates, threads, follower);
    if (!played.ok()) {
      fail(errorLine(kTool, played.failure().lines.front()));
    }
    interrupted = !played.value();
    if (shard) {
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (progress) {
    progress->finish();
  }
  if (!tuning.currentStage() && tuning.played.empty()) {
    fail(errorLine(kTool, "no candidate assembles; the first one: ") +
         tuning.skipped.begin()->second.substr(0, tuning.skipped.begin()->second.find('\n')));
  }
  if (!outputs.best || tuning.currentStage() || tuning.played.empty()) {
    if (outputs.best) {
      printErrorLine(std::string(kTool) + ": " + options.best +
                     " not written: the run has not finished, or no candidate assembled");
    }
    outputs.best.reset();
  }
  commitOutputs(outputs, tuning, setup.source);
  if (showsTable(options)) {
    printText(tuningTable(tuning, static_cast<std::size_t>(options.top)) + closingText(tuning, json, interrupted) +
              std::to_string(follower.rounds()) + " rounds, " + std::to_string(follower.instructions()) +
              " instructions" + speedText(seconds, follower.instructions()) + "\n");
  }
  const int status = finishRun(kTool);
  return interrupted ? kInterruptedStatus : status;
}

int startRun(const Options& options) {
  const std::optional<Shard> shard = checkRunOptions(options);
  TuningSetup setup;
  Tuning tuning = newRun(options, setup);
  if (showsTable(options)) {
    printText(planText(tuning.settings));
  }
  if (options.dryRun) {
    if (!options.csv.empty() || !options.best.empty() || shard) {
      fail(optionError("--dry-run", "plays nothing: give --json FILE alone, to start a run with --resume"));
    }
    Outputs outputs = openOutputs(options, options.json, {options.warrior});
    commitOutputs(outputs, tuning, setup.source);
    return finishRun(kTool);
  }
  std::vector<std::string> inputs{options.warrior};
  for (const WarriorEntry& entry : tuning.settings.bench) {
    inputs.push_back(entry.file);
  }
  return playRun(tuning, setup, options, shard, options.json, inputs);
}

int resumeRun(const Options& options) {
  onlyOptions(options, "--resume", {"--resume", "--threads", "--shard", "--json", "--csv", "--output", "--top", "--quiet"});
  const std::optional<Shard> shard = checkRunOptions(options);
  Tuning tuning = readTuning(options.resume);
  if (tuning.settings.shard) {
    fail(options.resume + ": error: the results of shard " + shardText(*tuning.settings.shard) +
         " alone: merge the shards with --merge first");
  }
  const TuningSetup setup = resumedSetup(tuning.settings);
  std::vector<std::string> inputs{options.resume, tuning.settings.warriorFile};
  for (const WarriorEntry& entry : tuning.settings.bench) {
    inputs.push_back(entry.file);
  }
  return playRun(tuning, setup, options, shard, options.json.empty() ? options.resume : options.json, inputs);
}

int mergeRun(const Options& options) {
  onlyOptions(options, "--merge", {"--merge", "--json", "--csv", "--output", "--top", "--quiet"});
  std::vector<Tuning> shards;
  for (const std::string& path : options.merge) {
    shards.push_back(readTuning(path));
  }
  Result<Tuning> merged = mergeShards(std::move(shards), options.merge);
  if (!merged.ok()) {
    fail(merged.failure().lines);
  }
  Tuning& tuning = merged.value();
  Outputs outputs = openOutputs(options, options.json, options.merge);
  std::string source;
  if (outputs.best) {
    if (tuning.currentStage() || tuning.played.empty()) {
      printErrorLine(std::string(kTool) + ": " + options.best +
                     " not written: the run has not finished, or no candidate assembled");
      outputs.best.reset();
    } else {
      source = resumedSetup(tuning.settings).source;
    }
  }
  commitOutputs(outputs, tuning, source);
  if (showsTable(options)) {
    printText(tuningTable(tuning, static_cast<std::size_t>(options.top)) + closingText(tuning, options.json, false));
  }
  return finishRun(kTool);
}

}  // namespace

int main(int argc, char** argv) {
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, [](const Options& options) {
    if (!options.merge.empty()) {
      return mergeRun(options);
    }
    catchStopSignals();
    return options.resume.empty() ? startRun(options) : resumeRun(options);
  });
}
