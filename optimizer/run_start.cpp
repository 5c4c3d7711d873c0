/*
 * Turns a run request, or the settings of an earlier run, into a PreparedRun that can be played.
 * Both ways choose the hill's rules, read the warrior's source, add the melee definitions when
 * asked for and then load the benchmark under those rules, so each step relies on the ones before
 * it. prepareRun also checks the options, works out the seeds and plans the stages, and it records
 * file hashes in the settings. resumeSetup loads the same files again and compares them with those
 * hashes. The first fault ends the setup with a Failure.
 */
#include "run_start.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "file_io.h"
#include "melee_match.h"
#include "score_formula.h"
#include "rules.h"
#include "folder_files.h"
#include "pair_seed.h"
#include "play_settings.h"
#include "results.h"
#include "source_values.h"

namespace {

constexpr std::string_view kTool = "Zunopt";
// The largest first random value of a match.
constexpr std::int64_t kLargestRandom = 2147483646;

Failure optionFault(std::string_view option, const std::string& message) {
  return Failure{{errorLine(kTool, std::string(option) + ": " + message)}};
}

// Chooses the play settings on a copy of the options, so the caller's stay as given. The placement
// seed is cleared in the copy because the run keeps its own in TuningSettings. The dereference at
// the end counts on choosePlaySettings yielding settings once a hill is named, which is why the
// default is filled in first.
Result<PlaySettings> chosenRules(const HillOptions& options) {
  HillOptions withHill = options;
  if (withHill.hill.empty()) {
    withHill.hill = std::string(kDefaultHill);
  }
  withHill.placementSeed.reset();
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(withHill, kTool);
  if (!chosen.ok()) {
    return chosen.failure();
  }
  return *chosen.value();
}

Result<std::string> readSource(const std::string& path) {
  SourceText source = readSourceFile(path);
  if (source.error) {
    return Failure{{errorLine(path, *source.error)}};
  }
  return std::move(source.text);
}

// Whether the assembler knows `name` without the source: a predefined name.
bool isPredefined(const std::string& name, const PlaySettings& rules) {
  AssemblyOptions options;
  options.coreSize = rules.settings.coreSize;
  options.settings = rules.settings;
  // A one-line warrior with the name as its operand assembles only if the name has a value without
  // any EQU. The core size and settings of the hill are passed along so that the answer holds for
  // the rules in use.
  return assemble("DAT " + name + "\n", options).succeeded();
}

// The variations, each checked against the source; byEqu gets, for each,
// whether the source defines it with EQU.
Result<std::vector<Variation>> variations(const RunRequest& request, const std::string& source, const PlaySettings& rules,
                                          std::vector<bool>& byEqu) {
  std::vector<Variation> list;
  for (const std::string& text : request.vary) {
    Result<Variation> parsed = parseVariation(text);
    if (!parsed.ok()) {
      return optionFault("--vary", parsed.failure().lines.front());
    }
    const Variation& variation = parsed.value();
    // A name may occur once only, since loadCandidate adds one definition per variation and two
    // values for the same name would conflict.
    if (std::any_of(list.begin(), list.end(), [&](const Variation& v) { return v.name == variation.name; })) {
      return optionFault("--vary", variation.name + " is varied twice");
    }
    if (isPredefined(variation.name, rules)) {
      return optionFault("--vary", variation.name + " is predefined by the hill's settings: vary a name of " +
                                       request.warrior + "'s own");
    }
    // Either is enough: the source may define the name by EQU, or merely use it and leave its
    // value to the definition that loadCandidate adds. A name found in neither way would give a
    // grid of identical candidates.
    const bool equ = definesByEqu(source, variation.name);
    if (!equ && !usesName(source, variation.name)) {
      return optionFault("--vary", request.warrior + " has no EQU of " + variation.name +
                                       " and does not use the name (names are case-sensitive)");
    }
    // Both lists grow together and only after every check has passed, so byEqu[i] belongs to
    // list[i].
    byEqu.push_back(equ);
    list.push_back(variation);
  }
  // The size can be judged only here, as it depends on all the variations together: three names of
  // 100 values each already give 1000000 candidates.
  if (Grid(list).size() > kMaxCandidates) {
    return optionFault("--vary", "the grid has more than " + std::to_string(kMaxCandidates) +
                                     " candidates: take fewer values or a larger STEP");
  }
  return list;
}

// With --melee, WARRIORS is the battle's size in every source, as Zuntour
// --melee sets it; refuses a battle that cannot be played, and a score
// formula that gives no points for some number of survivors.
Result<bool> meleeRules(PlaySettings& rules, std::size_t bench, const std::string& formula) {
  // The candidate fights beside the benchmark, so 9 benchmark warriors make a battle of 10.
  const std::size_t warriors = bench + 1;
  if (warriors > rules::kMostWarriors) {
    return optionFault("--melee", std::to_string(bench) + " benchmark warriors and the candidate are more than the " +
                                      std::to_string(rules::kMostWarriors) + " warriors of one battle");
  }
  const std::variant<ScoreTable, std::string> points = scoreTable(formula, static_cast<std::uint32_t>(warriors));
  if (const auto* problem = std::get_if<std::string>(&points)) {
    return optionFault("--score-formula", *problem);
  }
  if (const auto fault = meleeSettingsFault(rules.settings, warriors)) {
    return optionFault("--melee", *fault);
  }
  // Changes the caller's rules, so everything assembled with them afterwards sees the battle's
  // size. Each call inserts another definition, so call it once per set of rules and before
  // loadBench and loadCandidate.
  rules.values.insert(rules.values.begin(), Definition{"WARRIORS", static_cast<std::int64_t>(warriors)});
  return true;
}

// Loads the benchmark; each warrior must assemble. The values varied are
// the tuned warrior's alone: the benchmark is loaded without them, as the
// Zuntour commands of the games play it (their -D sets values only before
// --against).
Result<std::vector<Warrior>> loadBench(const std::vector<std::string>& files, const PlaySettings& rules,
                                       std::vector<std::string>& warnings) {
  if (files.size() > kMaxBench) {
    return optionFault("--bench", std::to_string(files.size()) + " warriors, more than " + std::to_string(kMaxBench));
  }
  WarriorLoad load = loadWarriors(files, rules);
  if (!load.errors.empty()) {
    // The warnings come first, as they would before the run.
    std::vector<std::string> lines = std::move(load.warnings);
    // A failed load hands its warnings back inside the Failure, because the caller then gets no
    // PreparedRun to read them from.
    lines.insert(lines.end(), load.errors.begin(), load.errors.end());
    return Failure{std::move(lines)};
  }
  warnings.insert(warnings.end(), load.warnings.begin(), load.warnings.end());
  return std::move(load.warriors);
}

Failure changedFault(const std::string& path) {
  return Failure{{errorLine(path, "changed since the run started: its results cannot go on with it")}};
}

}  // namespace

// Expands the folders and keeps the order given, which becomes the order of the benchmark.
// Duplicates stay: a file named both by itself and through its folder is listed twice and so plays
// twice.
Result<std::vector<std::string>> benchFiles(const std::vector<std::string>& given) {
  std::vector<std::string> files;
  for (const std::string& path : given) {
    std::error_code code;
    // With an error code the test does not throw; a path that does not exist counts as no folder
    // and is passed on as a file, for the loading to deal with.
    if (!std::filesystem::is_directory(path, code)) {
      files.push_back(path);
      continue;
    }
    Result<std::vector<std::string>> found = folderFiles(path, {kSourceFileSuffix, kObjectFileSuffix});
    if (!found.ok()) {
      return found.failure();
    }
    // An empty folder is refused rather than skipped, so that a mistyped path does not quietly
    // shrink the benchmark.
    if (found.value().empty()) {
      return Failure{{errorLine(path, "holds no warrior (no .red or .obj file)")}};
    }
    files.insert(files.end(), found.value().begin(), found.value().end());
  }
  return files;
}

// Checks the cheap options first, then reads files, and fills the settings and the setup side by
// side. The order matters: the rules come before the variations, which are tested against them,
// and the melee definitions before any warrior is loaded.
Result<PreparedRun> prepareRun(const RunRequest& request) {
  const std::int64_t rounds = request.rounds;
  // The range is checked on the 64-bit value, before it is narrowed to 32 bits for the settings.
  if (rounds < 1 || rounds > kMaxRounds) {
    return optionFault("--rounds", std::to_string(rounds) + " is not a number of rounds from 1 to " +
                                       std::to_string(kMaxRounds));
  }
  // The negative case is tested first, since the cast would turn -1 into a huge number.
  if (request.validated < 0 || static_cast<std::uint64_t>(request.validated) > kMaxCandidates) {
    return optionFault("--validate", std::to_string(request.validated) + " is not a number of candidates from 0 to " +
                                         std::to_string(kMaxCandidates));
  }
  PreparedRun run;
  Tuning& tuning = run.tuning;
  TuningSetup& setup = run.setup;
  TuningSettings& settings = tuning.settings;
  settings.version = request.version;
  settings.seed = request.seed;
  Result<PlaySettings> rules = chosenRules(request.rules);
  if (!rules.ok()) {
    return rules.failure();
  }
  setup.rules = std::move(rules.value());
  if (const std::optional<std::int64_t> placement = request.rules.placementSeed) {
    if (*placement < 1 || *placement > kLargestRandom) {
      return optionFault("--placement-seed", std::to_string(*placement) + " is not a random value from 1 to " +
                                                 std::to_string(kLargestRandom));
    }
    settings.placementSeed = static_cast<std::int32_t>(*placement);
  } else {
    // Derived from the seed as a pair's first value is, with no programs.
    settings.placementSeed = pairSeed(settings.seed, 0, 0);
  }
  // The hill options are stored with the default name filled in, so that resumeSetup asks for the
  // hill by name. The placement seed is taken out because settings.placementSeed holds it, whether
  // given or derived.
  settings.hill = request.rules;
  settings.hill.placementSeed.reset();
  if (settings.hill.hill.empty()) {
    settings.hill.hill = std::string(kDefaultHill);
  }
  Result<std::string> source = readSource(request.warrior);
  if (!source.ok()) {
    return source.failure();
  }
  setup.source = std::move(source.value());
  settings.warriorFile = request.warrior;
  // The hash is taken of the very text the candidates are assembled from; resumeSetup compares the
  // file with it.
  settings.sourceHash = textHash(setup.source);
  Result<std::vector<Variation>> varied = variations(request, setup.source, setup.rules, settings.byEqu);
  if (!varied.ok()) {
    return varied.failure();
  }
  settings.variations = std::move(varied.value());
  settings.rounds = static_cast<std::int32_t>(rounds);
  const Result<std::vector<std::string>> files = benchFiles(request.bench);
  if (!files.ok()) {
    return files.failure();
  }
  settings.melee = request.melee;
  if (request.scoreFormula && !settings.melee) {
    return optionFault("--score-formula", "needs --melee: duels score 3 a win and 1 a draw");
  }
  if (settings.melee) {
    settings.scoreFormula = request.scoreFormula.value_or(std::string(kDefaultScoreFormula));
    // The battle's size is the number of files after the folders are expanded, not the number of
    // paths given.
    const Result<bool> melee = meleeRules(setup.rules, files.value().size(), settings.scoreFormula);
    if (!melee.ok()) {
      return melee.failure();
    }
  }
  Result<std::vector<Warrior>> bench = loadBench(files.value(), setup.rules, run.warnings);
  if (!bench.ok()) {
    return bench.failure();
  }
  setup.bench = std::move(bench.value());
  settings.bench = warriorEntries(setup.bench);
  settings.validated = static_cast<std::uint64_t>(request.validated);
  // The stages need the size of the grid, so they are planned only once the variations are in the
  // settings.
  settings.stages = tuningPlan(tuning.grid().size(), settings.rounds, settings.validated);
  // The name, from the first candidate that assembles as the warrior is;
  // the file's name when the source has no ;name line.
  const CandidateLoad first = loadCandidate(setup, settings, tuning.grid().values(0));
  // Only candidate 0 is loaded for the name. If it does not assemble the run is not refused, as
  // other values may, and the stem of the file serves: imp for warriors/imp.red.
  settings.warriorName = first.warrior && !first.warrior->name.empty()
                             ? first.warrior->name
                             : std::filesystem::path(request.warrior).stem().string();
  return run;
}

// Rebuilds what a run plays with. Of the state only the settings are filled in; what was played or
// skipped is not restored here.
Result<PreparedRun> resumeSetup(const TuningSettings& settings) {
  PreparedRun run;
  TuningSetup& setup = run.setup;
  Result<PlaySettings> rules = chosenRules(settings.hill);
  if (!rules.ok()) {
    return rules.failure();
  }
  setup.rules = std::move(rules.value());
  Result<std::string> source = readSource(settings.warriorFile);
  if (!source.ok()) {
    return source.failure();
  }
  setup.source = std::move(source.value());
  // Tested before anything is assembled, because results of one source must not be mixed with
  // those of another.
  if (textHash(setup.source) != settings.sourceHash) {
    return changedFault(settings.warriorFile);
  }
  std::vector<std::string> files;
  for (const WarriorEntry& entry : settings.bench) {
    files.push_back(entry.file);
  }
  if (settings.melee) {
    // The WARRIORS definition is not part of the stored settings, so it has to be added again,
    // before the benchmark is loaded.
    const Result<bool> melee = meleeRules(setup.rules, files.size(), settings.scoreFormula);
    if (!melee.ok()) {
      return melee.failure();
    }
  }
  Result<std::vector<Warrior>> bench = loadBench(files, setup.rules, run.warnings);
  if (!bench.ok()) {
    return bench.failure();
  }
  setup.bench = std::move(bench.value());
  const std::vector<WarriorEntry> loaded = warriorEntries(setup.bench);
  // Hashes are compared by position: the files were listed from settings.bench, so warrior i must
  // be the one loaded from entry i.
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i].hash != settings.bench[i].hash) {
      return changedFault(loaded[i].file);
    }
  }
  run.tuning.settings = settings;
  return run;
}
