// Zuntour: plays reproducible tournaments of RedCode warriors by Zunak's
// rules on every core, and merges the shards of one played on many machines.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli_tool.h"
#include "core_size.h"
#include "hill_options.h"
#include "play_settings.h"
#include "hill_settings.h"
#include "melee_run.h"
#include "pair_seed.h"
#include "score_formula.h"
#include "pairing.h"
#include "pending_output.h"
#include "progress.h"
#include "result_file.h"
#include "reporter.h"
#include "results.h"
#include "rules.h"
#include "runner.h"
#include "source_values.h"
#include "version.h"
#include "warrior.h"

namespace {

// Plays tournaments of duels or battles of many warriors, or merges the result files of shards,
// and writes JSON, CSV, a rounds log and a table. After parsing, one of playTournament, playMelee
// and mergeResults does the whole job: check the options, read the inputs, open the outputs, play
// or merge, commit the outputs, print the table. The options are filled once while parsing and
// only read afterwards. Later steps dereference optionals and narrow numbers without testing them
// again, because an earlier check has already ended the run through fail, so the order of checks
// and uses matters.
constexpr std::string_view kTool = "Zuntour";

// The command line as given, before its ranges are checked. Numbers are held in 64 bits so that a
// value too large for its later 32-bit use can be reported instead of wrapping. An empty string or
// an unset optional means that the option was not given.
struct Options {
  std::vector<std::string> warriors;
  std::vector<std::string> against;
  std::vector<std::string> merge;
  std::int64_t rounds = 100;
  std::string seed;
  std::optional<std::int64_t> threads;
  std::string json;
  std::string csv;
  std::string roundsLog;
  std::string shard;
  bool quiet = false;
  bool stats = false;
  // Tells a typed --rounds 100 from the default of 100, which the value of rounds alone cannot;
  // --merge refuses the option in either case.
  bool roundsGiven = false;
  // -D NAME=VALUE (with --hill), set in the sources before --against, or in
  // every source without it.
  std::vector<std::string> values;
  // --core-size, and the '94 rules: a row of the hill table, and single
  // values replaced.
  HillOptions rules;
  // Battles of many warriors: all in one (--melee), or a tournament of
  // battles of K (--melee-size), sampled when there are too many subsets.
  bool melee = false;
  std::optional<std::int64_t> meleeSize;
  std::optional<std::int64_t> melees;
  std::optional<std::string> scoreFormula;
};

// Rounds of a match under the '94 rules: a match is played whole on one
// thread and its rounds are kept until it is collected.
constexpr std::int64_t kMaxRounds94 = rules::kMostRounds94;

std::string optionError(std::string_view option, std::string_view message) {
  return errorLine(kTool, std::string(option) + ": " + std::string(message));
}

// Binds each option to a field of `options` by reference, so that object must stay where it is
// until the command line has been parsed. No option is marked as required here: which ones belong
// together depends on the kind of run and is checked later.
void addOptions(CLI::App& app, Options& options) {
  app.add_option("WARRIOR", options.warriors,
                 "Source files (assembled in memory) and object files (NAME.obj)");
  // Zero values are accepted here and refused with a clear message later,
  // so that a following option is never taken for a file.
  app.add_option("--against", options.against, "Play each warrior before --against against each one after it")
      ->expected(0, CLI::detail::expected_max_vector_size);
  app.add_option("--merge", options.merge, "Combine the JSON results of the shards of one tournament")
      ->expected(0, CLI::detail::expected_max_vector_size);
  app.add_option("--rounds", options.rounds, "Rounds of each pair's match (default 100)");
  app.add_option("--seed", options.seed, "Tournament seed, 0 to 18446744073709551615 (default: drawn)");
  app.add_option("--threads", options.threads, "Worker threads (default: every core)");
  app.add_option("--json", options.json, "Write the results as JSON to FILE (-: standard output)");
  app.add_option("--csv", options.csv, "Write one CSV row per pair to FILE (-: standard output)");
  app.add_option("--rounds-log", options.roundsLog, "Write one JSON line per round to FILE (-: standard output)");
  app.add_option("--shard", options.shard, "Play only shard I of N of the pairs (I/N); needs --json");
  app.add_flag("--quiet", options.quiet, "Show no progress bar; with an output to -, print no table either");
  app.add_flag("--stats", options.stats,
               "With --rounds-log: each warrior's statistics in every round (the rounds run about a third slower)");
  addHillOptions(app, options.rules);
  // Each -D takes exactly one value. Without this limit a list option would go on taking
  // arguments, and the warrior files after -D NAME=VALUE would be read as values.
  app.add_option("-D,--define", options.values,
                 "With --hill: NAME=VALUE, set in each source before --against, or in every source without "
                 "it (its EQU of NAME, else a name it uses)")
      ->allow_extra_args(false);
  app.add_flag("--melee", options.melee, "Play all the warriors in one battle, by the '94 rules of --hill");
  app.add_option("--melee-size", options.meleeSize,
                 "A tournament of battles of K warriors: every K-subset once, or a sample of --melees");
  app.add_option("--melees", options.melees,
                 "With --melee-size: battles sampled when the subsets number more than 2000 (default 2000)");
  app.add_option("--score-formula", options.scoreFormula,
                 "With --melee: a survivor's points in W and S (default (W*W-1)/S)");
  addVersionFlag(app);
}

constexpr const char* kUsage =
    "Usage: Zuntour [OPTIONS] WARRIOR...                       round robin: every pair once\n"
    "       Zuntour [OPTIONS] WARRIOR... --against WARRIOR...  each warrior before --against\n"
    "                                                          against each one after it\n"
    "       Zuntour --merge RESULT.json... [--json FILE] [--csv FILE]\n";

// Parses into the options inside the returned line, so nothing is copied between parsing and use.
// When parsing already yields an answer, the line goes back at once and the checks below are
// skipped.
CommandLine<Options> parseOptions(int argc, char** argv) {
  CLI::App app("Plays reproducible tournaments of RedCode warriors by Zunak's rules.", std::string(kTool));
  setUsage(app, kUsage);
  CommandLine<Options> line;
  Options& options = line.options;
  addOptions(app, options);
  line.answer = parseCommandLine(app, argc, argv);
  if (line.answer) {
    return line;
  }
  // An option given without values holds one empty value.
  std::erase(options.against, "");
  std::erase(options.merge, "");
  options.roundsGiven = app.count("--rounds") > 0;
  // The count tells "--against without values" from "no --against at all"; after the empty value
  // is erased both leave an empty list. Without this check a forgotten list would quietly turn the
  // run into a round robin.
  if (app.count("--against") > 0 && options.against.empty()) {
    fail(optionError("--against", "no warrior after --against"));
  }
  if (app.count("--merge") > 0 && options.merge.empty()) {
    fail(optionError("--merge", "no result file to merge"));
  }
  return line;
}

// The --core-size, when given; the warriors' loading checks the rest.
std::optional<std::uint32_t> requestedCoreSize(const Options& options) {
  if (!options.rules.coreSize) {
    return std::nullopt;
  }
  // The range is checked on the value as given, before the cast below narrows it to 32 bits.
  if (!isCoreSize(*options.rules.coreSize)) {
    fail(optionError("--core-size", coreSizeRangeFault(*options.rules.coreSize)));
  }
  return static_cast<std::uint32_t>(*options.rules.coreSize);
}

// Checks a tournament of duels before any file is read or created. playTournament relies on it:
// the rounds fit the 32-bit field they are cast to, and a shard that is not empty is known to
// parse.
void checkOptions(const Options& options) {
  if (options.scoreFormula) {
    fail(optionError("--score-formula", "needs --melee or --melee-size: duels score 3 a win and 1 a draw"));
  }
  // Without --hill the limit is what the 32-bit round count of the settings and the plan can hold;
  // with --hill the lower limit of the '94 rules applies.
  const std::int64_t maxRounds = options.rules.hill.empty() ? INT32_MAX : kMaxRounds94;
  if (options.rounds < 1 || options.rounds > maxRounds) {
    fail(optionError("--rounds", std::to_string(options.rounds) + " is not a number of rounds from 1 to " +
                                     std::to_string(maxRounds) +
                                     (options.rules.hill.empty() ? "" : " (with --hill, whose matches are kept whole)")));
  }
  checkThreadsOption(kTool, options.threads);
  if (!options.shard.empty() && !parseShard(options.shard)) {
    fail(optionError("--shard", "'" + options.shard + "' is not I/N with 1 <= I <= N"));
  }
  if (options.stats && options.roundsLog.empty()) {
    fail(optionError("--stats", "the statistics are written to the rounds log: give --rounds-log FILE"));
  }
  if (!options.shard.empty() && options.json.empty()) {
    fail(optionError("--shard", "a shard's results are merged from its JSON: give --json FILE"));
  }
  // Both sides count together, so one warrior before --against and one after it are enough. The
  // missing left side is tested before the total, so that "--against B" gets the message that
  // names its cause.
  const std::size_t count = options.warriors.size() + options.against.size();
  if (!options.against.empty() && options.warriors.empty()) {
    fail(optionError("--against", "no warrior before --against"));
  }
  if (count < 2) {
    throw commandLineFailure(kTool, "a tournament needs at least two warriors");
  }
}

// Output files, all created before the first round and renamed into place
// only after the last.
struct Outputs {
  std::optional<PendingOutput> json;
  std::optional<PendingOutput> csv;
  std::optional<PendingOutput> roundsLog;
};

Outputs openOutputs(const Options& options, const std::vector<std::string>& inputs) {
  // The opened files come back in the order of this list, and the return below picks them by
  // position: 0 is the JSON, 1 the CSV, 2 the rounds log. Change the two together.
  Result<std::vector<std::optional<PendingOutput>>> files = openNamedOutputs(
      kTool, {{"--json", options.json}, {"--csv", options.csv}, {"--rounds-log", options.roundsLog}}, inputs);
  if (!files.ok()) {
    fail(files.failure().lines);
  }
  std::vector<std::optional<PendingOutput>>& opened = files.value();
  return Outputs{std::move(opened[0]), std::move(opened[1]), std::move(opened[2])};
}

// Whether the run prints its table: not with --quiet when an output goes to
// standard output, which then holds that output alone.
bool showsTable(const Options& options) {
  // Standard output counts only together with --quiet: "--json -" alone prints the JSON and then
  // the table, while "--json - --quiet" leaves only the JSON there.
  const bool toStandardOutput = options.json == kStandardOutput || options.csv == kStandardOutput ||
                                options.roundsLog == kStandardOutput;
  return !(options.quiet && toStandardOutput);
}

// The JSON and the CSV are written here in one go from the complete results. The rounds log was
// already written while the rounds were played, so it is only finished here, together with the
// other two.
void commitOutputs(Outputs& outputs, const Results& results) {
  if (outputs.json) {
    writeJson(results, [&](std::string_view text) { outputs.json->write(text); });
  }
  if (outputs.csv) {
    writeCsv(results, [&](std::string_view text) { outputs.csv->write(text); });
  }
  if (const auto failure = finishOutputs({&outputs.json, &outputs.csv, &outputs.roundsLog})) {
    fail(failure->line());
  }
}

// The '94 rules that the options ask for, with the values of -D; for
// battles of many warriors with manyWarriors.
std::optional<PlaySettings> chosenRules(const Options& options, bool manyWarriors = false) {
  // Two levels have to be told apart: a failed result means bad options, while a good result
  // holding an empty optional means that the '94 rules were not asked for.
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(options.rules, kTool, manyWarriors);
  if (!chosen.ok()) {
    fail(chosen.failure().lines);
  }
  // Also guards the loop below, which adds each value to the settings inside the optional and so
  // needs it to be set.
  if (!options.values.empty() && !chosen.value()) {
    fail(optionError("-D", "needs --hill NAME: values are set in sources played by the '94 rules"));
  }
  for (const std::string& text : options.values) {
    const std::optional<Definition> value = parseValue(text);
    if (!value) {
      fail(optionError("-D", "'" + text + "' is not NAME=VALUE with a whole number of at most 18 digits"));
    }
    chosen.value()->values.push_back(*value);
  }
  return chosen.value();
}

// Loads the warriors under the '94 rules: the values of -D are set in the
// warriors before --against only (every warrior without it), so that a
// warrior tuned against a benchmark is played against the benchmark as it
// is, whatever names its sources use.
WarriorLoad loadWithValues(const Options& options, const PlaySettings& rules) {
  // One load is enough when no side needs different treatment. The files go in as the warriors
  // before --against followed by those after it, the same order that the two separate loads below
  // produce.
  if (options.against.empty() || rules.values.empty()) {
    std::vector<std::string> files = options.warriors;
    files.insert(files.end(), options.against.begin(), options.against.end());
    return loadWarriors(files, rules);
  }
  PlaySettings plain = rules;
  plain.values.clear();
  WarriorLoad load = loadWarriors(options.warriors, rules);
  WarriorLoad against = loadWarriors(options.against, plain);
  // The benchmark's warriors must come after the others, because settings.against records only how
  // many stand before --against and a warrior's side follows from its index. The core size of the
  // first load is kept; the two loads differ only in their values.
  for (Warrior& warrior : against.warriors) {
    load.warriors.push_back(std::move(warrior));
  }
  load.errors.insert(load.errors.end(), against.errors.begin(), against.errors.end());
  load.warnings.insert(load.warnings.end(), against.warnings.begin(), against.warnings.end());
  return load;
}

// Loads the warriors and settles the core size, which must let two programs
// be placed.
WarriorLoad loadTournament(const std::vector<std::string>& files, const Options& options,
                           const std::optional<PlaySettings>& rules) {
  // --core-size is checked with the rules.
  WarriorLoad load = rules ? loadWithValues(options, *rules) : loadWarriors(files, requestedCoreSize(options));
  // Warnings are printed before the errors are looked at, so they are shown even when the load
  // fails.
  for (const std::string& warning : load.warnings) {
    printErrorLine(warning);
  }
  if (!load.errors.empty()) {
    fail(load.errors);
  }
  if (const auto fault = placementFault(load.coreSize, kTool); fault && !rules) {
    fail(*fault);
  }
  return load;
}

// ,"stats":[{...},{...}]: each warrior's statistics, Program #1 first.
std::string statsText(const RoundStatistics& statistics) {
  std::string text = ",\"stats\":[";
  for (std::size_t i = 0; i < statistics.size(); ++i) {
    const WarriorRoundStatistics& warrior = statistics[i];
    char share[32];
    // to_chars writes no terminating zero, so the text is built from the range that ends at the
    // returned pointer. Its output does not depend on the locale, which keeps the decimal sign
    // valid in JSON.
    const auto end = std::to_chars(share, share + sizeof share, warrior.survivalShare).ptr;
    // A negative death step stands for "none" and is written as null, so a reader of the log
    // cannot take it for a real step.
    text += std::string(i == 0 ? "" : ",") + "{\"processes_at_end\":" + std::to_string(warrior.processesAtEnd) +
            ",\"most_processes\":" + std::to_string(warrior.mostProcesses) +
            ",\"processes_created\":" + std::to_string(warrior.processesCreated) +
            ",\"words_written\":" + std::to_string(warrior.wordsWritten) +
            ",\"words_executed\":" + std::to_string(warrior.wordsExecuted) + ",\"death_step\":" +
            (warrior.deathStep < 0 ? std::string("null") : std::to_string(warrior.deathStep)) +
            ",\"survival_share\":" + std::string(share, end) + "}";
  }
  return text + "]";
}

// The switch has no default, so a compiler can warn when an outcome is added and not handled. A
// draw leaves the switch and shares the final return, which gives the function a value on every
// path.
const char* outcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::FirstWins:
      return "a";
    case Outcome::SecondWins:
      return "b";
    case Outcome::Draw:
      break;
  }
  return "tie";
}

// Follows the run: the rounds log and the progress bar.
class RunReporter : public RunObserver {
 public:
  // Keeps references and bare pointers only: the pairs, their numbers, the log and the progress
  // bar must outlive the reporter. A null log or bar switches that part off.
  RunReporter(const std::vector<Pair>& pairs, const std::vector<std::size_t>& pairNumbers, std::int32_t rounds,
              PendingOutput* roundsLog, ProgressBar* progress)
      : pairs_(pairs), pairNumbers_(pairNumbers), rounds_(rounds), roundsLog_(roundsLog), progress_(progress) {}

  // Runs on the thread that called playMatches and gets the rounds in canonical order, so it needs
  // no lock and the log reads the same for any number of threads. `pairIndex` counts within this
  // shard, and pairNumbers_ turns it into the number in the whole tournament.
  bool roundsPlayed(std::size_t pairIndex, std::span<const RoundRecord> rounds) override {
    const Pair& pair = pairs_[pairIndex];
    if (roundsLog_ != nullptr) {
      std::string lines;
      for (const RoundRecord& record : rounds) {
        // The JSON is put together by hand without escaping, which holds because the values are
        // numbers or the fixed words a, b and tie. A new text field, such as a warrior's name,
        // would need escaping.
        lines += "{\"pair\":" + std::to_string(pairNumbers_[pairIndex]) + ",\"a\":" + std::to_string(pair.a) +
                 ",\"b\":" + std::to_string(pair.b) + ",\"round\":" + std::to_string(record.round) +
                 ",\"load_a\":" + std::to_string(record.setup.load[0]) +
                 ",\"load_b\":" + std::to_string(record.setup.load[1]) + ",\"first\":\"" +
                 (record.setup.first == 0 ? "a" : "b") + "\",\"outcome\":\"" + outcomeText(record.result.outcome) +
                 "\",\"instructions\":" + std::to_string(record.result.instructions) +
                 (record.statistics ? statsText(*record.statistics) : std::string()) + "}\n";
      }
      roundsLog_->write(lines);
    }
    if (progress_ != nullptr) {
      // Rounds count from 0, so with 100 rounds a match is complete when a batch ends with round
      // 99. A match can arrive in several batches and only the last one counts the pair as done;
      // an empty batch is excluded before back() is called.
      const bool pairDone = !rounds.empty() && rounds.back().round + 1 == rounds_;
      progress_->advance(rounds.size(), pairDone ? 1 : 0);
    }
    // This observer never stops the run, and the plan gets no stop flag, so a successful
    // playMatches has played every round of the shard.
    return true;
  }

  void tick() override {
    if (progress_ != nullptr) {
      progress_->tick();
    }
  }

 private:
  const std::vector<Pair>& pairs_;
  const std::vector<std::size_t>& pairNumbers_;
  std::int32_t rounds_;
  PendingOutput* roundsLog_;
  ProgressBar* progress_;
};

std::string rateLine(std::uint64_t rounds, std::uint64_t instructions) {
  return std::to_string(rounds) + (rounds == 1 ? " round, " : " rounds, ") + std::to_string(instructions) +
         " instructions";
}

// Plays the duels of a round robin or of --against, or one shard of them. The order makes a run
// fail early: options first, then rules and warriors, then the output files, and only then the
// rounds, which can take long.
int playTournament(const Options& options) {
  checkOptions(options);
  std::vector<std::string> files = options.warriors;
  files.insert(files.end(), options.against.begin(), options.against.end());
  const std::uint64_t seed = seedOption(kTool, options.seed);
  const std::optional<PlaySettings> rules = chosenRules(options);
  const WarriorLoad load = loadTournament(files, options, rules);
  const std::vector<Warrior>& warriors = load.warriors;
  const std::uint32_t coreSize = load.coreSize.size;
  // Opened after the warriors are loaded, so a bad source ends the run before an output is
  // created, and before playing, so a path that cannot be written is found before the first round.
  Outputs outputs = openOutputs(options, files);

  Settings settings;
  settings.seed = seed;
  settings.rounds = static_cast<std::int32_t>(options.rounds);
  settings.coreSize = coreSize;
  settings.version = std::string(kVersion);
  if (rules) {
    settings.hill = rules->settings;
    settings.placementSeed = rules->placementSeed;
  }
  // The number of warriors before --against marks the border in the joined list. With 3 before and
  // 2 after, it is 3: warriors 0 to 2 meet warriors 3 and 4, which makes 6 pairs.
  if (!options.against.empty()) {
    settings.against = static_cast<std::uint32_t>(options.warriors.size());
  }
  if (!options.shard.empty()) {
    settings.shard = parseShard(options.shard);
  }

  // Without --shard the whole tournament is treated as shard 1 of 1, so one path serves both
  // cases. settings.shard itself stays unset, so the results are not marked as a part.
  const Shard shard = settings.shard.value_or(Shard{1, 1});
  const std::vector<Pair> pairs = shardPairs(warriors.size(), settings.against, shard);
  std::vector<std::size_t> pairNumbers(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Gives each pair held here its number in the whole tournament: shard 2 of 3 gets 1, 4, 7 and
    // so on, and shard 1 of 1 gets 0, 1, 2. This must match the way shardPairs picks the pairs, or
    // the logs of the shards would name wrong pairs.
    pairNumbers[i] = shard.index - 1 + i * shard.count;
  }

  MatchPlan plan;
  plan.seed = seed;
  plan.rounds = settings.rounds;
  plan.coreSize = coreSize;
  if (rules) {
    plan.hill = rules->settings;
    plan.placementSeed = settings.placementSeed;
  }
  plan.threads = threadCount(options.threads);
  plan.statistics = options.stats;

  std::optional<ProgressBar> progress;
  // The bar is drawn only when standard error is a terminal, so output redirected to a file holds
  // no bar.
  if (!options.quiet && ::isatty(STDERR_FILENO)) {
    progress.emplace(stderr, pairs.size(), pairs.size() * static_cast<std::uint64_t>(settings.rounds));
  }
  RunReporter reporter(pairs, pairNumbers, settings.rounds, outputs.roundsLog ? &*outputs.roundsLog : nullptr,
                       progress ? &*progress : nullptr);
  const auto started = std::chrono::steady_clock::now();
  Results results;
  results.settings = settings;
  results.warriors = warriorEntries(warriors);
  Result<std::vector<PairResult>> played = playMatches(warriors, pairs, plan, reporter);
  if (!played.ok()) {
    fail(errorLine(kTool, played.failure().lines.front()));
  }
  results.pairs = std::move(played.value());
  // Taken before the outputs are written, so the speed in the last line covers the playing and not
  // the disk.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (progress) {
    progress->finish();
  }

  commitOutputs(outputs, results);
  const std::uint64_t instructions = totalInstructions(results);
  if (showsTable(options)) {
    printText(formatTable(results) + rateLine(totalRounds(results), instructions) + speedText(seconds, instructions) +
              "\n");
  }
  return finishRun(kTool);
}

std::string resultText(const std::string& path) {
  Result<std::string> text = readResultFile(path, read_bound::kTournamentResult, "a tournament result");
  if (!text.ok()) {
    fail(text.failure().lines);
  }
  // value() names an object inside the result, so a plain return would copy the whole text; the
  // move hands over its buffer.
  return std::move(text.value());
}

void writeMeleeOutputs(Outputs& outputs, const MeleeResults& results) {
  if (outputs.json) {
    writeMeleeJson(results, [&](std::string_view text) { outputs.json->write(text); });
  }
  if (outputs.csv) {
    writeMeleeCsv(results, [&](std::string_view text) { outputs.csv->write(text); });
  }
  if (const auto failure = finishOutputs({&outputs.json, &outputs.csv, &outputs.roundsLog})) {
    fail(failure->line());
  }
}

std::uint64_t meleeInstructions(const MeleeResults& results) {
  std::uint64_t instructions = 0;
  for (const MeleeBattle& battle : results.battles) {
    instructions += battle.instructions;
  }
  return instructions;
}

// --merge of the shards of a tournament of melees.
// `first` is the text of the first file, already read: each file is read
// once, as a pipe can be.
int mergeMelees(const Options& options, std::string first) {
  std::vector<MeleeResults> shards;
  for (const std::string& path : options.merge) {
    // `shards` is empty only in the first pass, since a file that cannot be parsed ends the run
    // and each other one adds an entry. So the text already read is moved out exactly once, and
    // the later files are read here.
    ParsedMelee parsed = parseMeleeJson(shards.empty() ? std::move(first) : resultText(path));
    if (!parsed.results) {
      fail(errorLine(path, parsed.error));
    }
    shards.push_back(std::move(*parsed.results));
  }
  // The shards and the paths of --merge have the same order and length, so a shard's position also
  // finds its file name.
  Result<MeleeResults> merged = mergeMeleeShards(std::move(shards), options.merge);
  if (!merged.ok()) {
    fail(merged.failure().lines);
  }
  Outputs outputs = openOutputs(options, options.merge);
  writeMeleeOutputs(outputs, merged.value());
  // Each battle is played for the same number of rounds, so 2000 battles of 100 rounds count as
  // 200000. The cast keeps the product in 64 bits.
  const std::uint64_t rounds = merged.value().battles.size() * static_cast<std::uint64_t>(merged.value().settings.rounds);
  if (showsTable(options)) {
    printText(formatMeleeTable(merged.value()) + rateLine(rounds, meleeInstructions(merged.value())) + "\n");
  }
  return finishRun(kTool);
}

int mergeResults(const Options& options) {
  // Options that only matter for playing are refused, since the merged settings come from the
  // files and a given --seed or --rounds would have no effect.
  if (!options.warriors.empty() || !options.against.empty() || !options.seed.empty() || options.threads ||
      !options.roundsLog.empty() || options.stats || !options.shard.empty() || options.roundsGiven ||
      options.rules.anyGiven() || !options.values.empty()) {
    fail(optionError("--merge", "takes result files and --json, --csv and --quiet only"));
  }
  // Each file is read once, as a pipe can be: the first tells a melee's
  // shards from a tournament's.
  std::string first = resultText(options.merge.front());
  // Only the first file decides the kind of merge. The remaining files go through the parser
  // chosen here.
  if (isMeleeJson(first)) {
    return mergeMelees(options, std::move(first));
  }
  // One file at a time: its text and parsed document are gone before the
  // next is read.
  ShardMerge merge;
  bool firstRead = false;
  for (const std::string& path : options.merge) {
    // The first file's text is already in memory and is moved into the parser; firstRead makes
    // sure that this happens once and that the other files are read from their paths.
    ParsedResults parsed = parseResults(firstRead ? resultText(path) : std::move(first));
    firstRead = true;
    if (!parsed.results) {
      fail(errorLine(path, parsed.error));
    }
    if (auto error = merge.add(std::move(*parsed.results), path)) {
      fail(*error);
    }
  }
  const MergedResults merged = merge.finish();
  if (!merged.results) {
    fail(merged.error);
  }
  Outputs outputs = openOutputs(options, options.merge);
  commitOutputs(outputs, *merged.results);
  if (showsTable(options)) {
    printText(formatTable(*merged.results) +
              rateLine(totalRounds(*merged.results), totalInstructions(*merged.results)) + "\n");
  }
  return finishRun(kTool);
}

// --melees alone also counts, so that checkMeleeOptions can ask for the missing --melee-size
// instead of a round robin being played. The optionals are tested for being given, not for their
// value: --melee-size 0 gets here and is refused there.
bool isMelee(const Options& options) { return options.melee || options.meleeSize || options.melees; }

// The checks of a battle of many warriors that come before any warrior is
// read.
void checkMeleeOptions(const Options& options, std::size_t count) {
  if (!options.against.empty()) {
    fail(optionError("--against", "a melee has no sides: name its warriors"));
  }
  if (!options.shard.empty() && !options.meleeSize) {
    fail(optionError("--shard", "one battle is played on one machine: shards split a tournament of melees"));
  }
  if (!options.shard.empty() && !parseShard(options.shard)) {
    fail(optionError("--shard", "'" + options.shard + "' is not I/N with 1 <= I <= N"));
  }
  if (!options.shard.empty() && options.json.empty()) {
    fail(optionError("--shard", "a shard's results are merged from its JSON: give --json FILE"));
  }
  if (options.stats) {
    fail(optionError("--stats", "counts the statistics of duels"));
  }
  if (options.rules.hill.empty()) {
    fail(optionError(options.melee ? "--melee" : "--melee-size",
                     "needs --hill NAME: battles of many warriors are played by the '94 rules"));
  }
  if (options.melees && !options.meleeSize) {
    fail(optionError("--melees", "needs --melee-size K"));
  }
  if (options.meleeSize) {
    // K must stay below the number of warriors: with 5 named, 1 to 4 are allowed, and a battle of
    // all 5 is what --melee plays. Negative values are caught before the cast to unsigned, which
    // would make them huge.
    if (*options.meleeSize < 1 || static_cast<std::uint64_t>(*options.meleeSize) >= count) {
      fail(optionError("--melee-size", std::to_string(*options.meleeSize) + " is not a number of warriors from 1 to " +
                                           std::to_string(count == 0 ? 0 : count - 1) +
                                           " (below the warriors named)"));
    }
  }
  if (options.melees && (*options.melees < 1 || *options.melees > static_cast<std::int64_t>(kMaxRounds94))) {
    fail(optionError("--melees", std::to_string(*options.melees) + " is not a number of battles from 1 to " +
                                     std::to_string(kMaxRounds94)));
  }
  // The size of one battle, which is what the limit of the rules applies to: with --melee-size the
  // number of warriors named may be larger than kMostWarriors.
  const std::uint64_t size = options.meleeSize ? static_cast<std::uint64_t>(*options.meleeSize) : count;
  if (size > rules::kMostWarriors) {
    throw commandLineFailure(kTool, "a battle takes at most " + std::to_string(rules::kMostWarriors) + " warriors, not " +
                                        std::to_string(size));
  }
  // Only reached with --melee, since a --melee-size without warriors has already failed above.
  if (count == 0) {
    throw commandLineFailure(kTool, "a melee needs at least one warrior");
  }
  const std::int64_t maxRounds = kMaxRounds94;
  if (options.rounds < 1 || options.rounds > maxRounds) {
    fail(optionError("--rounds", std::to_string(options.rounds) + " is not a number of rounds from 1 to " +
                                     std::to_string(maxRounds)));
  }
  checkThreadsOption(kTool, options.threads);
}

// Plays one battle of all the warriors or a tournament of battles of K, or one shard of it. The
// score formula and the settings are checked before the warriors are loaded, so a mistake there
// shows up without any source being assembled.
int playMelee(const Options& options) {
  const std::vector<std::string>& files = options.warriors;
  checkMeleeOptions(options, files.size());
  const std::uint32_t size =
      options.meleeSize ? static_cast<std::uint32_t>(*options.meleeSize) : static_cast<std::uint32_t>(files.size());
  const std::string formula = options.scoreFormula.value_or(std::string(kDefaultScoreFormula));
  // Holds either the table of points or the text of what is wrong with the formula. The test below
  // ends the run in the second case, which is what lets std::get take the table further down.
  std::variant<ScoreTable, std::string> points = scoreTable(formula, size);
  if (const std::string* problem = std::get_if<std::string>(&points)) {
    fail(optionError("--score-formula", *problem));
  }
  const std::uint64_t seed = seedOption(kTool, options.seed);
  std::optional<PlaySettings> chosen = chosenRules(options, true);
  // The optional is dereferenced without a test because checkMeleeOptions has already insisted on
  // --hill.
  PlaySettings& rules = *chosen;
  if (const auto fault = meleeSettingsFault(rules.settings, size)) {
    fail(errorLine(kTool, *fault));
  }
  // WARRIORS is the battle's size in every source, unless -D sets it.
  rules.values.insert(rules.values.begin(), Definition{"WARRIORS", size});
  // `rules` is turned into a set optional for this call, so the '94 path is taken. As --against is
  // refused for melees, the values, WARRIORS among them, reach every source.
  const WarriorLoad load = loadTournament(files, options, rules);
  Outputs outputs = openOutputs(options, files);

  MeleeResults results;
  MeleeSettings& settings = results.settings;
  settings.seed = seed;
  settings.rounds = static_cast<std::int32_t>(options.rounds);
  settings.coreSize = rules.settings.coreSize;
  settings.hill = rules.settings;
  settings.placementSeed = rules.placementSeed;
  settings.scoreFormula = formula;
  if (options.meleeSize) {
    settings.meleeSize = size;
  }
  const std::uint64_t sample = static_cast<std::uint64_t>(options.melees.value_or(kMostEverySubset));
  const std::optional<std::uint64_t> subsets = subsetCount(static_cast<std::uint32_t>(files.size()), size);
  // Decides between every subset and a sample. 10 warriors in battles of 4 give 210 subsets, each
  // played once; 20 warriors give 4845, above the limit of 2000, so a sample is drawn. When
  // subsetCount gives no number, the battles are sampled too. settings.melees is set only for a
  // sample.
  if (options.meleeSize && (!subsets || *subsets > kMostEverySubset)) {
    settings.melees = sample;
    // A sample larger than the number of subsets is refused: of the 4845 subsets of 4 out of 20
    // warriors, --melees 5000 cannot be drawn without repeating some.
    if (subsets && sample > *subsets) {
      fail(optionError("--melees", std::to_string(sample) + " battles are more than the " + std::to_string(*subsets) +
                                       " subsets"));
    }
  }
  settings.version = std::string(kVersion);
  results.warriors = warriorEntries(load.warriors);

  MeleePlan plan;
  plan.settings = rules.settings;
  plan.points = std::get<ScoreTable>(points).points;
  plan.rounds = settings.rounds;
  plan.seed = seed;
  plan.placementSeed = rules.placementSeed;
  plan.threads = threadCount(options.threads);
  // The full list is made from the seed even for a shard and cut down afterwards. For a sample,
  // all shards must therefore run with the same seed, or they would cut their parts from different
  // lists.
  std::vector<std::vector<std::uint32_t>> battles =
      meleeBattles(static_cast<std::uint32_t>(files.size()), settings.meleeSize, sample, seed);
  // A shard plays the battles whose index is I - 1 modulo N.
  std::vector<std::uint64_t> indices;
  if (!options.shard.empty()) {
    settings.shard = parseShard(options.shard);
    std::vector<std::vector<std::uint32_t>> held;
    for (std::size_t b = 0; b < battles.size(); ++b) {
      // Shard 2 of 3 keeps battles 1, 4, 7 and so on. `indices` grows in step with `held` and
      // remembers where each kept battle stood in the full list.
      if (settings.shard->holds(b)) {
        held.push_back(std::move(battles[b]));
        indices.push_back(b);
      }
    }
    battles = std::move(held);
  }
  // Dereferences the rounds log, so it is handed to playMelees only when that output exists;
  // otherwise an empty MeleeLog goes in its place. It refers to `outputs` and must not be used
  // after this function ends.
  const MeleeLog log = [&](std::string_view lines) { outputs.roundsLog->write(lines); };
  const auto started = std::chrono::steady_clock::now();
  Result<std::vector<MeleeBattle>> played =
      playMelees(load.warriors, battles, plan, outputs.roundsLog ? log : MeleeLog{});
  if (!played.ok()) {
    fail(errorLine(kTool, played.failure().lines.front()));
  }
  results.battles = std::move(played.value());
  // Puts back the numbers of the full list, relying on the results having the order of `battles`:
  // in shard 2 of 3 the result at position 1 becomes battle 4. Without --shard `indices` is empty
  // and nothing changes.
  for (std::size_t b = 0; b < indices.size(); ++b) {
    results.battles[b].index = indices[b];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  writeMeleeOutputs(outputs, results);
  const std::uint64_t instructions = meleeInstructions(results);
  const std::uint64_t rounds = results.battles.size() * static_cast<std::uint64_t>(settings.rounds);
  if (showsTable(options)) {
    printText(formatMeleeTable(results) + rateLine(rounds, instructions) + speedText(seconds, instructions) + "\n");
  }
  return finishRun(kTool);
}

}  // namespace

// Parsing and running are both passed to runTool as functions, so what either of them throws, such
// as a commandLineFailure, is thrown inside its call and not directly in main.
int main(int argc, char** argv) {
  return runTool(
      kTool, [&] { return parseOptions(argc, argv); },
      [](const Options& options) {
        if (isMelee(options)) {
          return playMelee(options);
        }
        return options.merge.empty() ? playTournament(options) : mergeResults(options);
      });
}
