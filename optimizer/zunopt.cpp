// Zunopt: tunes the constants of a RedCode warrior against a benchmark of
// warriors, reproducibly, on every core and over the shards of a cluster.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli_tool.h"
#include "file_io.h"
#include "hill_options.h"
#include "pairing.h"
#include "pending_output.h"
#include "reporter.h"
#include "result_file.h"
#include "results.h"
#include "run_play.h"
#include "run_start.h"
#include "tuning.h"
#include "tuning_json.h"
#include "tuning_progress.h"
#include "tuning_report.h"
#include "version.h"

namespace {

constexpr std::string_view kTool = "Zunopt";
// The exit status of a run stopped by a signal after it saved its results.
constexpr int kInterruptedStatus = 130;

// CLI11 writes these fields through references, so a default here holds when the option is absent.
struct Options {
  std::string warrior;
  std::vector<std::string> vary;
  std::vector<std::string> bench;
  std::vector<std::string> merge;
  std::string resume;
  std::int64_t rounds = 100;
  std::int64_t validate = static_cast<std::int64_t>(kDefaultValidated);
  // Kept as text because seeds reach 18446744073709551615, past what the signed numbers here can
  // hold.
  std::string seed;
  std::optional<std::int64_t> threads;
  std::string json;
  std::string csv;
  std::string best;
  std::string shard;
  std::int64_t top = 10;
  bool dryRun = false;
  bool melee = false;
  std::optional<std::string> scoreFormula;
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
volatile std::sig_atomic_t stopSignalled = 0;

// Runs in signal context, where little is allowed, so it sets the flag and leaves the rest to
// stopRequested(), which hands it to the run.
extern "C" void requestStop(int) { stopSignalled = 1; }

// Without flags the handler stays installed after the first signal, so a second one only sets the
// flag again, and a system call that a signal interrupts may fail with EINTR instead of starting
// again. SIGINT can already be ignored when a shell script starts the run in the background.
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
  // Each --vary takes one word, so a WARRIOR after it is not taken for a second range.
  app.add_option("--vary", options.vary, "NAME=LO..HI[/STEP]: an EQU of the source, or a name it uses, and its range")
      ->allow_extra_args(false);
  // Takes any number of words up to the next option, even none; parseOptions sorts out a WARRIOR
  // among them.
  app.add_option("--bench", options.bench, "The benchmark: sources, object files, directories of them")
      ->expected(0, CLI::detail::expected_max_vector_size);
  app.add_option("--rounds", options.rounds, "Rounds of each match of the last stage (default 100)");
  app.add_option("--validate", options.validate,
                 "Candidates that play the last stage's rounds again on new placements, which pick the winner "
                 "(default " + std::to_string(kDefaultValidated) + ", 0 for none)");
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
  app.add_flag("--melee", options.melee,
               "Score each candidate by its points per round in one battle with all the benchmark warriors "
               "(at most 35; each survivor of S gets --score-formula's points)");
  app.add_option("--score-formula", options.scoreFormula,
                 "With --melee: a survivor's points in W and S (default (W*W-1)/S)");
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
  // Empty words name no file; they go before the size test below, which counts real entries, and
  // before the check that --merge was given something.
  std::erase(options.bench, "");
  std::erase(options.merge, "");
  // --bench takes the words after it, so a WARRIOR that ends the command
  // line is the last of them.
  if (options.warrior.empty() && options.bench.size() >= 2 && options.resume.empty()) {
    // For example, --bench a.red b.red w.red leaves a.red and b.red as the benchmark and tunes
    // w.red. A lone word stays in the benchmark, and newRun then reports the missing warrior.
    options.warrior = options.bench.back();
    options.bench.pop_back();
  }
  // CLI11 gives the long name first, so -o is listed as --output, the name that the lists of
  // allowed options use. A warrior moved out of --bench above is not listed, as CLI11 counted it
  // there.
  for (const CLI::Option* option : app.get_options()) {
    if (option->count() > 0) {
      options.given.push_back(option->get_name());
    }
  }
  // Without this a --merge with no file would look to main like a run without the option, since
  // main goes by the list being empty.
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

// Checks shared by a new and a resumed run, made before a warrior or a result is read, so that a
// mistake shows at once. The shard comes back empty when --shard was not given, and the rules
// after that point apply to a shard alone.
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
    // parseTuning does not know the file, so its line is put behind the path here.
    fail(errorLine(path, parsed.failure().lines.front()));
  }
  return std::move(parsed.value());
}

// Reports what loading the warriors warned of, and fails with its failure.
PreparedRun prepared(Result<PreparedRun> run) {
  // fail does not come back, and the code after its calls relies on that: here run.value() is read
  // only when there is one.
  if (!run.ok()) {
    fail(run.failure().lines);
  }
  for (const std::string& warning : run.value().warnings) {
    printErrorLine(warning);
  }
  return std::move(run.value());
}

// A new run's state and setup from its options.
PreparedRun newRun(const Options& options) {
  if (options.warrior.empty()) {
    throw commandLineFailure(kTool, "no warrior to tune");
  }
  if (options.vary.empty()) {
    throw commandLineFailure(kTool, "nothing to vary: give --vary NAME=LO..HI[/STEP]");
  }
  if (options.bench.empty()) {
    throw commandLineFailure(kTool, "no benchmark: give --bench with warriors or directories of them");
  }
  RunRequest request;
  request.warrior = options.warrior;
  request.vary = options.vary;
  request.bench = options.bench;
  request.rounds = options.rounds;
  request.validated = options.validate;
  request.melee = options.melee;
  request.scoreFormula = options.scoreFormula;
  request.seed = seedOption(kTool, options.seed);
  request.rules = options.rules;
  request.version = std::string(kVersion);
  return prepared(prepareRun(request));
}

// The outputs, opened before the first round and published after the last.
struct Outputs {
  std::optional<PendingOutput> json;
  std::optional<PendingOutput> csv;
  std::optional<PendingOutput> best;
};

// Opens the three files in a fixed order, which the indices at the end rely on. `json` is passed
// apart from the options because a resumed run falls back on the file it read.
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

// Writes the texts first and finishes all the outputs together after that, so a text that can't be
// built leaves none of them finished. `source` matters only for -o and may be empty without it.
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

// Follows the run: the progress line, the candidates skipped, the stop
// signals.
class RunFollower : public RunEvents {
 public:
  // Keeps a reference and a pointer, so the tuning and the progress must outlive it; a null
  // progress means no line is shown.
  RunFollower(const Tuning& tuning, TuningProgress* progress) : tuning_(tuning), progress_(progress) {}

  void stageStarted(std::size_t stage, std::uint64_t candidates) override {
    if (progress_ != nullptr) {
      progress_->startStage(stage, tuning_.settings.stages.size(), candidates);
    }
  }

  void candidateDone(std::uint64_t index, const std::optional<std::string>& skipped,
                     const std::string& best) override {
    // The count goes up only for a skipped candidate, as && stops before it otherwise. The 10th
    // prints its own line and then the note below; from the 11th on nothing is printed.
    if (skipped && ++skipped_ <= kSkippedShown) {
      printErrorLine(std::string(kTool) + ": skipped the candidate " +
                     valuesText(tuning_.settings, tuning_.grid().values(index)) +
                     ", which does not assemble: " + *skipped);
      if (skipped_ == kSkippedShown) {
        printErrorLine(std::string(kTool) + ": further candidates that do not assemble are listed only in the results");
      }
    }
    // A skipped candidate counts as done too, or the line would stop short of its total.
    if (progress_ != nullptr) {
      progress_->candidateDone(best);
    }
  }

  void roundsPlayed(std::uint64_t rounds) override {
    if (progress_ != nullptr) {
      progress_->roundsPlayed(rounds);
    }
  }

  void tick() override {
    if (progress_ != nullptr) {
      progress_->tick();
    }
  }

  bool stopRequested() override { return stopSignalled != 0; }

 private:
  const Tuning& tuning_;
  TuningProgress* progress_;
  std::uint64_t skipped_ = 0;
};

// The output options besides --json that the command gave, as its words,
// which the command that goes on with the run repeats.
std::vector<std::string> otherOutputs(const Options& options) {
  std::vector<std::string> words;
  if (!options.csv.empty()) {
    words.insert(words.end(), {"--csv", options.csv});
  }
  if (!options.best.empty()) {
    words.insert(words.end(), {"-o", options.best});
  }
  // The default of --top equals what a user may type, so whether it was given is read from the
  // list of given options, not from its value.
  if (std::find(options.given.begin(), options.given.end(), "--top") != options.given.end()) {
    words.insert(words.end(), {"--top", std::to_string(options.top)});
  }
  return words;
}

// Leaves -o unwritten, with a word, unless the run has a best candidate.
void keepBestOnlyWhenFinished(Outputs& outputs, const Tuning& tuning, const Options& options) {
  // bestSource takes the front of the ranking, which a run without a played candidate does not
  // have, and an open stage can still change who is first. Resetting the output makes
  // commitOutputs pass over it.
  if (outputs.best && (tuning.currentStage() || tuning.played.empty())) {
    printErrorLine(std::string(kTool) + ": " + options.best +
                   " not written: the run has not finished, or no candidate assembled");
    outputs.best.reset();
  }
}

// The common end of new and resumed runs: open the outputs, play, write, report. The outputs come
// first, so a failure to open one ends the run before a round is played. playRun works on `tuning`
// in place, and the files and the table are made from it afterwards.
int playAndReport(Tuning& tuning, const TuningSetup& setup, const Options& options, const std::optional<Shard>& shard,
                  const std::string& json, const std::vector<std::string>& inputs) {
  Outputs outputs = openOutputs(options, json, inputs);
  std::optional<TuningProgress> progress;
  // Empty when a resumed run had already finished; there is then no progress to show, but the
  // outputs and the table are still made.
  const std::optional<std::size_t> firstStage = tuning.currentStage();
  if (!options.quiet && ::isatty(STDERR_FILENO) && firstStage) {
    // A shard plays its part of the rounds, so the estimate is for one shard of `count`; without
    // --shard the whole is one part.
    progress.emplace(stderr, roundsLeft(tuning, *firstStage, shard ? shard->count : 1));
  }
  RunFollower follower(tuning, progress ? &*progress : nullptr);
  const auto started = std::chrono::steady_clock::now();
  const Result<RunPlay> played = playRun(tuning, setup, shard, threadCount(options.threads), follower);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The line goes before anything else is printed here, failures included, so no text lands behind
  // a half-drawn bar.
  if (progress) {
    progress->finish();
  }
  if (!played.ok()) {
    fail(played.failure().lines);
  }
  const RunPlay& play = played.value();
  keepBestOnlyWhenFinished(outputs, tuning, options);
  commitOutputs(outputs, tuning, setup.source);
  if (showsTable(options)) {
    printText(tuningTable(tuning, static_cast<std::size_t>(options.top)) +
              closingText(tuning, json, otherOutputs(options), play.interrupted) + std::to_string(play.rounds) +
              " rounds, " + std::to_string(play.instructions) + " instructions" +
              speedText(seconds, play.instructions) + "\n");
  }
  // finishRun is called in either case, but an interrupted run ends with 130 whatever it returns.
  const int status = finishRun(kTool);
  return play.interrupted ? kInterruptedStatus : status;
}

// The files a run reads: none of its outputs may be one of them.
std::vector<std::string> runInputs(std::vector<std::string> inputs, const TuningSettings& settings) {
  for (const WarriorEntry& entry : settings.bench) {
    inputs.push_back(entry.file);
  }
  return inputs;
}

int startRun(const Options& options) {
  const std::optional<Shard> shard = checkRunOptions(options);
  PreparedRun run = newRun(options);
  if (showsTable(options)) {
    printText(planText(run.tuning.settings));
  }
  // With --json a dry run saves the settings with no candidate played, and --resume can start from
  // that file later. The other outputs and --shard are refused, as they concern played rounds.
  if (options.dryRun) {
    if (!options.csv.empty() || !options.best.empty() || shard) {
      fail(optionError("--dry-run", "plays nothing: give --json FILE alone, to start a run with --resume"));
    }
    Outputs outputs = openOutputs(options, options.json, {options.warrior});
    commitOutputs(outputs, run.tuning, run.setup.source);
    return finishRun(kTool);
  }
  const std::vector<std::string> inputs = runInputs({options.warrior}, run.tuning.settings);
  return playAndReport(run.tuning, run.setup, options, shard, options.json, inputs);
}

int resumeRun(const Options& options) {
  onlyOptions(options, "--resume", {"--resume", "--threads", "--shard", "--json", "--csv", "--output", "--top", "--quiet"});
  const std::optional<Shard> shard = checkRunOptions(options);
  Tuning tuning = readTuning(options.resume);
  // One shard holds only its part of a stage, so the stage can't be judged from it until the
  // others are merged in.
  if (tuning.settings.shard) {
    fail(options.resume + ": error: the results of shard " + shardText(*tuning.settings.shard) +
         " alone: merge the shards with --merge first");
  }
  // The setup is made again from the saved settings, not from the command line, so the resumed run
  // plays under the rules it began with.
  const PreparedRun run = prepared(resumeSetup(tuning.settings));
  const std::vector<std::string> inputs = runInputs({options.resume, tuning.settings.warriorFile}, tuning.settings);
  // Without --json the results replace the file they came from, so the same --resume command can
  // be given again.
  return playAndReport(tuning, run.setup, options, shard, options.json.empty() ? options.resume : options.json,
                       inputs);
}

// Plays nothing: reads the shards, joins them into one state and reports that. With stages left,
// the closing line names the --resume command for the merged file, which needs --json.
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
  keepBestOnlyWhenFinished(outputs, tuning, options);
  // The warrior's source is wanted for -o alone, so the setup is prepared after
  // keepBestOnlyWhenFinished has settled whether -o is written.
  std::string source;
  if (outputs.best) {
    source = prepared(resumeSetup(tuning.settings)).setup.source;
  }
  commitOutputs(outputs, tuning, source);
  if (showsTable(options)) {
    printText(tuningTable(tuning, static_cast<std::size_t>(options.top)) +
              closingText(tuning, options.json, otherOutputs(options), false));
  }
  return finishRun(kTool);
}

}  // namespace

int main(int argc, char** argv) {
  return runTool(kTool, [&] { return parseOptions(argc, argv); }, [](const Options& options) {
    // A merge goes first and without the stop handler, so Ctrl-C ends it in the usual way. When
    // --merge and --resume are both given, mergeRun's list of allowed options refuses the second.
    if (!options.merge.empty()) {
      return mergeRun(options);
    }
    catchStopSignals();
    return options.resume.empty() ? startRun(options) : resumeRun(options);
  });
}
