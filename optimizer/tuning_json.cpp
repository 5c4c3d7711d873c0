/*
 * Turns the state of a tuning run into JSON text and back. tuningJson lays out the outer document
 * by hand, with the settings and the best candidate indented and each candidate on a line of its
 * own, and fills it from the small helpers that build JSON values. Scores, commands, values and
 * the best candidate are derived and written for readers; parseTuning rebuilds the state from the
 * settings, the indexes, the stage tallies and the skip messages alone. It reads the settings
 * first, because the candidates are checked against their grid, stages and benchmark, and it turns
 * exceptions from the JSON library and from `whole` into a Failure.
 */
#include "tuning_json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "hill_settings.h"
#include "pairing.h"
#include "result_file.h"
#include "score_formula.h"
#include "tuning_report.h"
#include "warrior.h"

using Json = nlohmann::ordered_json;

namespace {

// Six decimals, as the JSON and CSV hold the derived numbers.
double rounded(double value) { return std::round(value * 1e6) / 1e6; }

// `values` runs parallel to settings.variations. The ordered JSON type keeps the keys in that
// order, and starting from an object gives {} rather than null when there are no values.
Json valuesJson(const TuningSettings& settings, const std::vector<std::int64_t>& values) {
  Json json = Json::object();
  for (std::size_t i = 0; i < values.size(); ++i) {
    json[settings.variations[i].name] = values[i];
  }
  return json;
}

// The keys are a contract with parseTuning, which reads most of them with at() and refuses the
// file when one is missing. A key added here later needs a fallback there if files without it are
// still to be read.
Json settingsJson(const TuningSettings& settings) {
  Json json;
  json["version"] = settings.version;
  json["warrior"] = {{"file", settings.warriorFile},
                     {"name", settings.warriorName},
                     {"source_hash", hashText(settings.sourceHash)}};
  Json vary = Json::array();
  for (std::size_t i = 0; i < settings.variations.size(); ++i) {
    const Variation& variation = settings.variations[i];
    vary.push_back({{"name", variation.name},
                    {"low", variation.low},
                    {"high", variation.high},
                    {"step", variation.step},
                    {"set_by", settings.byEqu[i] ? "EQU" : "definition"}});
  }
  json["vary"] = vary;
  Json bench = Json::array();
  for (const WarriorEntry& warrior : settings.bench) {
    bench.push_back({{"name", warrior.name},
                     {"file", warrior.file},
                     {"length", warrior.length},
                     {"start", warrior.start},
                     {"hash", hashText(warrior.hash)}});
  }
  json["bench"] = bench;
  json["melee"] = settings.melee;
  if (settings.melee) {
    json["score_formula"] = settings.scoreFormula;
  }
  const HillOptions& hill = settings.hill;
  json["hill"] = hill.hill;
  // null records that the option was not given, which optionalNumber reads back as no value.
  json["core_size"] = hill.coreSize ? Json(*hill.coreSize) : Json(nullptr);
  json["hill_arithmetic"] = hill.hillArithmetic;
  json["c_arithmetic"] = hill.cArithmetic;
  for (const auto& [option, value] : hill.hillOnly()) {
    // The placement seed has its own key below, so it is left out here.
    if (option != "--placement-seed") {
      // Makes the key from the option's name: --max-cycles loses its two dashes and becomes
      // max_cycles. The results have to match the names that parseTuning looks up, so renaming an
      // option changes the file format.
      std::string key = option.substr(2);
      std::replace(key.begin(), key.end(), '-', '_');
      json[key] = value ? Json(*value) : Json(nullptr);
    }
  }
  json["seed"] = settings.seed;
  json["placement_seed"] = settings.placementSeed;
  json["rounds"] = settings.rounds;
  json["validate"] = settings.validated;
  // Written for the reader only; parseTuning does not read it, as it follows from the placement
  // seed and the rounds. The last stage is the validation whenever `validated` is above 0.
  json["validation_placement_seed"] =
      settings.validated > 0 ? Json(settings.stagePlacementSeed(settings.stages.size() - 1)) : Json(nullptr);
  Json stages = Json::array();
  for (const Stage& stage : settings.stages) {
    stages.push_back({{"candidates", stage.candidates}, {"rounds", stage.rounds}});
  }
  json["stages"] = stages;
  // Only the results of a shard have this key, and its presence is what parseTuning goes by. The
  // stage is written counting from 1, so shardStage 0 becomes 1.
  if (settings.shard) {
    json["shard"] = {{"index", settings.shard->index},
                     {"count", settings.shard->count},
                     {"stage", settings.shardStage + 1}};
  }
  return json;
}

Json tallyJson(const Tally& tally) {
  // The length tells the two forms apart: five numbers for a melee, three otherwise. parseTuning
  // refuses a length that does not fit settings.melee.
  if (tally.melee) {
    return Json::array({tally.wins, tally.losses, tally.ties, tally.meleePoints, tally.meleeSquares});
  }
  return Json::array({tally.wins, tally.losses, tally.ties});
}

// A tally of stage `stage`: its rounds, score and result.
void scoreJson(Json& json, const TuningSettings& settings, std::size_t stage, const Tally& tally) {
  json["rounds"] = settings.stages[stage].rounds;
  json["score"] = rounded(tally.mean());
  json["stderr"] = rounded(tally.standardError());
  json["wins"] = tally.wins;
  json["losses"] = tally.losses;
  json["ties"] = tally.ties;
}

// The command that plays the games of stage `stage`, and the candidate's
// points that it prints, where that stage plays the full rounds.
void commandJson(Json& json, const TuningSettings& settings, const std::vector<std::int64_t>& values,
                 std::size_t stage, const Tally& tally) {
  // Both keys are written in either case, so that each candidate has the same shape. In a run of
  // 250 rounds, a stage of 100 gets null for both.
  if (settings.stages[stage].rounds == settings.rounds) {
    json["zuntour"] = zuntourCommand(settings, values, stage);
    json["zuntour_score"] = tally.points();
  } else {
    json["zuntour"] = nullptr;
    json["zuntour_score"] = nullptr;
  }
}

Json candidateJson(const Tuning& tuning, std::uint64_t index, const std::vector<StagePlay>& stages) {
  const TuningSettings& settings = tuning.settings;
  const std::vector<std::int64_t> values = tuning.grid().values(index);
  const CandidateScores scores = candidateScores(settings, stages);
  Json json;
  json["index"] = index;
  json["values"] = valuesJson(settings, values);
  // The figures at the top level are those of the last race stage, even for a validated candidate,
  // whose validation has its own object below.
  scoreJson(json, settings, scores.stage, scores.race);
  Json played = Json::array();
  // Nested as stage, then benchmark warrior, then counts. These tallies are the part of a
  // candidate that parseTuning reads back besides its index.
  for (const StagePlay& stage : stages) {
    Json bench = Json::array();
    for (const Tally& tally : stage) {
      bench.push_back(tallyJson(tally));
    }
    played.push_back(bench);
  }
  json["stages"] = played;
  commandJson(json, settings, values, scores.stage, scores.race);
  if (scores.validation) {
    Json validation;
    // The race stages come first, so their number is also the index of the validation stage.
    scoreJson(validation, settings, settings.racingStages(), *scores.validation);
    commandJson(validation, settings, values, settings.racingStages(), *scores.validation);
    json["validation"] = validation;
  } else {
    json["validation"] = nullptr;
  }
  return json;
}

// Gives one line without spaces or breaks. The `replace` handler puts U+FFFD in place of bytes
// that are not valid UTF-8, as a warrior's name may contain; the default handler would throw.
std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `json` at two-space indentation, its lines after the first indented by
// `depth` levels more.
std::string nested(const Json& json, int depth) {
  std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::string result;
  for (const char c : text) {
    result += c;
    // Line breaks within strings are written as escapes, so every real one here belongs to the
    // layout, and indenting after it cannot alter a value.
    if (c == '\n') {
      result += indent;
    }
  }
  return result;
}

// A number of the document that is not a whole number of its type's range.
struct NotWhole {};

// A whole number of type T; floating-point numbers and numbers out of T's
// range are refused, since converting them is not defined.
template <typename T>
T whole(const Json& value) {
  // Unsigned numbers go first because is_number_integer is true for them too, and one above the
  // int64 maximum would not survive being read as int64 below. whole<std::int32_t> refuses
  // 2147483648, while whole<std::uint64_t> takes 18446744073709551615.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      throw NotWhole{};
    }
    return static_cast<T>(number);
  }
  // Refuses strings, null and also 3.0, which the library holds as a floating-point number.
  if (!value.is_number_integer()) {
    throw NotWhole{};
  }
  const auto number = value.get<std::int64_t>();
  // For an unsigned T the minimum is 0, so every negative number is refused. The test for number >
  // 0 keeps negatives out of the unsigned comparison, where -1 would become 18446744073709551615
  // and be refused for signed types as well.
  if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      (number > 0 && static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
    throw NotWhole{};
  }
  return static_cast<T>(number);
}

// The key has to be there, since at() throws without it; only an explicit null means no value.
std::optional<std::int64_t> optionalNumber(const Json& json, const char* key) {
  const Json& value = json.at(key);
  return value.is_null() ? std::nullopt : std::optional<std::int64_t>(whole<std::int64_t>(value));
}

}  // namespace

std::string tuningJson(const Tuning& tuning) {
  std::string text = "{\n  \"settings\": " + nested(settingsJson(tuning.settings), 1) + ",\n  \"candidates\": [";
  bool first = true;
  for (const auto& [index, stages] : tuning.played) {
    text += (first ? "\n    " : ",\n    ") + dumped(candidateJson(tuning, index, stages));
    first = false;
  }
  // `first` is still true when nothing was listed, and the bracket then closes at once as [].
  // Otherwise it goes on a line of its own.
  text += first ? "],\n  \"skipped\": [" : "\n  ],\n  \"skipped\": [";
  first = true;
  for (const auto& [index, error] : tuning.skipped) {
    const Json entry{{"index", index}, {"values", valuesJson(tuning.settings, tuning.grid().values(index))},
                     {"error", error}};
    text += (first ? "\n    " : ",\n    ") + dumped(entry);
    first = false;
  }
  text += first ? "],\n" : "\n  ],\n";
  const std::vector<std::uint64_t> ranking = tuning.ranking();
  Json best = nullptr;
  // A finished run can still have no best candidate: when all were skipped, every later stage has
  // an empty list and counts as complete, while the ranking is empty. `best` then stays null.
  if (!tuning.currentStage() && !ranking.empty()) {
    const std::uint64_t index = ranking.front();
    const CandidateScores scores = candidateScores(tuning.settings, tuning.played.at(index));
    // `score` comes from the last race stage even where the validation decided. The validation
    // keys start as null, so that they are present and in the same place in either case.
    best = {{"index", index},
            {"values", valuesJson(tuning.settings, tuning.grid().values(index))},
            {"score", rounded(scores.race.mean())},
            {"stderr", rounded(scores.race.standardError())},
            {"validation_score", nullptr},
            {"validation_stderr", nullptr},
            {"decided_by", "last stage"}};
    if (scores.validation) {
      best["validation_score"] = rounded(scores.validation->mean());
      best["validation_stderr"] = rounded(scores.validation->standardError());
      best["decided_by"] = "validation";
    }
  }
  text += "  \"finished\": " + std::string(tuning.currentStage() ? "false" : "true") + ",\n  \"best\": " +
          nested(best, 1) + "\n}\n";
  return text;
}

// The order of the checks matters: each makes sure of what the later ones use, from the version
// through the grid, the benchmark and the stages to the candidates. The first fault found ends the
// reading, and no partly filled state is returned.
Result<Tuning> parseTuning(const std::string& text) {
  const auto fault = [](const std::string& message) { return Failure{{message}}; };
  Tuning tuning;
  try {
    const Json json = Json::parse(text);
    const Json& settingsIn = json.at("settings");
    TuningSettings& settings = tuning.settings;
    settings.version = settingsIn.at("version").get<std::string>();
    // Checked before the other keys, so that a file refused for its version says so instead of
    // complaining about a key it lacks.
    if (const std::optional<std::string> versionFault = resultVersionFault(settings.version)) {
      return fault(*versionFault);
    }
    const Json& warrior = settingsIn.at("warrior");
    settings.warriorFile = warrior.at("file").get<std::string>();
    settings.warriorName = warrior.at("name").get<std::string>();
    const auto sourceHash = parseHash(warrior.at("source_hash").get<std::string>());
    if (!sourceHash) {
      return fault("settings.warrior.source_hash is not 16 hexadecimal digits");
    }
    settings.sourceHash = *sourceHash;
    for (const Json& vary : settingsIn.at("vary")) {
      Variation variation{vary.at("name").get<std::string>(), whole<std::int64_t>(vary.at("low")),
                          whole<std::int64_t>(vary.at("high")), whole<std::int64_t>(vary.at("step"))};
      // Puts the numbers back into the form NAME=LOW..HIGH/STEP, such as x=1..9/2, so that
      // parseVariation applies its own rules to them. Only its verdict is used; the variation
      // stored is the one read above.
      const Result<Variation> checked = parseVariation(variation.name + "=" + std::to_string(variation.low) + ".." +
                                                       std::to_string(variation.high) + "/" +
                                                       std::to_string(variation.step));
      if (!checked.ok()) {
        return fault("settings.vary: " + checked.failure().lines.front());
      }
      settings.variations.push_back(variation);
      settings.byEqu.push_back(vary.at("set_by").get<std::string>() == "EQU");
    }
    // The test for an empty list comes first, so no Grid is made from no variations. The bound on
    // the size holds for everything below that works from the grid.
    if (settings.variations.empty() || Grid(settings.variations).size() > kMaxCandidates) {
      return fault("settings.vary makes no grid of 1 to " + std::to_string(kMaxCandidates) + " candidates");
    }
    for (const Json& entry : settingsIn.at("bench")) {
      const auto hash = parseHash(entry.at("hash").get<std::string>());
      if (!hash) {
        return fault("a hash of settings.bench is not 16 hexadecimal digits");
      }
      settings.bench.push_back({entry.at("name").get<std::string>(), entry.at("file").get<std::string>(),
                                whole<std::uint32_t>(entry.at("length")), whole<std::uint32_t>(entry.at("start")),
                                *hash});
    }
    if (settings.bench.empty() || settings.bench.size() > kMaxBench) {
      return fault("settings.bench does not hold 1 to " + std::to_string(kMaxBench) + " warriors");
    }
    const auto melee = settingsIn.find("melee");
    // A file without the key is read as one that is not a melee.
    settings.melee = melee != settingsIn.end() && melee->get<bool>();
    if (settings.melee) {
      // Results written before the formula could be chosen scored by the
      // default one.
      const auto formula = settingsIn.find("score_formula");
      settings.scoreFormula =
          formula != settingsIn.end() ? formula->get<std::string>() : std::string(kDefaultScoreFormula);
    }
    HillOptions& hill = settings.hill;
    hill.hill = settingsIn.at("hill").get<std::string>();
    hill.coreSize = optionalNumber(settingsIn, "core_size");
    // Results written before the choice of arithmetic was kept read sums as C
    // does, and so do those written before the hills' reading became the
    // rows' default, unless they asked for the hills' reading.
    const auto arithmetic = settingsIn.find("hill_arithmetic");
    hill.hillArithmetic = arithmetic != settingsIn.end() && arithmetic->get<bool>();
    const auto cReading = settingsIn.find("c_arithmetic");
    // With neither key present, hillArithmetic is false and cArithmetic becomes true. With only
    // hill_arithmetic set to true, cArithmetic becomes false. When c_arithmetic is there, its own
    // value counts.
    hill.cArithmetic = cReading != settingsIn.end() ? cReading->get<bool>() : !hill.hillArithmetic;
    if (cReading == settingsIn.end()) {
      hill.hill = std::string(rowNameBefore88Hill(hill.hill));
    }
    hill.maxProcesses = optionalNumber(settingsIn, "max_processes");
    hill.maxCycles = optionalNumber(settingsIn, "max_cycles");
    hill.maxLength = optionalNumber(settingsIn, "max_length");
    hill.minDistance = optionalNumber(settingsIn, "min_distance");
    hill.pSpaceSize = optionalNumber(settingsIn, "pspace_size");
    settings.seed = whole<std::uint64_t>(settingsIn.at("seed"));
    settings.placementSeed = whole<std::int32_t>(settingsIn.at("placement_seed"));
    if (settings.placementSeed < 1 || settings.placementSeed > 2147483646) {
      return fault("settings.placement_seed is not a random value from 1 to 2147483646");
    }
    settings.rounds = whole<std::int32_t>(settingsIn.at("rounds"));
    if (settings.rounds < 1 || settings.rounds > kMaxRounds) {
      return fault("settings.rounds is not 1 to " + std::to_string(kMaxRounds));
    }
    // Results written before the validation stage validate nothing.
    const auto validated = settingsIn.find("validate");
    settings.validated = validated == settingsIn.end() ? 0 : whole<std::uint64_t>(*validated);
    for (const Json& stage : settingsIn.at("stages")) {
      settings.stages.push_back({whole<std::uint64_t>(stage.at("candidates")), whole<std::int32_t>(stage.at("rounds"))});
    }
    // The plan is computed again and must match, so a file cannot bring stages of its own.
    // racingStages and isValidation rely on this, as they take the last stage for the validation
    // whenever `validated` is above 0.
    if (settings.stages != tuningPlan(Grid(settings.variations).size(), settings.rounds, settings.validated)) {
      return fault("settings.stages are not the stages of its grid and rounds");
    }
    if (settingsIn.contains("shard")) {
      const Json& shard = settingsIn["shard"];
      const Shard part{whole<std::uint32_t>(shard.at("index")), whole<std::uint32_t>(shard.at("count"))};
      const auto stage = whole<std::size_t>(shard.at("stage"));
      // mergeShards uses the index less one as a position among `count` holders, and the stage
      // less one becomes shardStage, so neither may be 0 or beyond its end.
      if (part.index < 1 || part.index > part.count || stage < 1 || stage > settings.stages.size()) {
        return fault("settings.shard is not a shard I of N (1 <= I <= N) of one of its stages");
      }
      settings.shard = part;
      settings.shardStage = stage - 1;
    }
    const std::uint64_t size = tuning.grid().size();
    for (const Json& candidate : json.at("candidates")) {
      const auto index = whole<std::uint64_t>(candidate.at("index"));
      const Json& stagesIn = candidate.at("stages");
      // An empty list is refused because candidateScores needs at least one stage, and one longer
      // than the plan because the loop below looks up the rounds of each stage. The test for a
      // repeated index has to come before played[index], which creates the entry.
      if (index >= size || tuning.played.contains(index) || stagesIn.empty() ||
          stagesIn.size() > settings.stages.size()) {
        return fault("candidate " + std::to_string(index) + " is not a candidate of its grid, or is listed twice");
      }
      std::vector<StagePlay>& stages = tuning.played[index];
      for (const Json& stageIn : stagesIn) {
        // The number of stages read so far is the index of the one being read.
        const auto rounds = static_cast<std::uint64_t>(settings.stages[stages.size()].rounds);
        StagePlay play;
        for (const Json& tally : stageIn) {
          // A tally with fewer than three entries makes at() throw, which ends in the handler
          // below.
          play.push_back({whole<std::uint64_t>(tally.at(0)), whole<std::uint64_t>(tally.at(1)),
                          whole<std::uint64_t>(tally.at(2))});
          Tally& last = play.back();
          if (settings.melee && tally.size() == 5) {
            last.melee = true;
            last.meleePoints = whole<std::int64_t>(tally.at(3));
            last.meleeSquares = whole<std::uint64_t>(tally.at(4));
          }
          // Each count is held to the rounds by itself as well as through the total, since a
          // 64-bit sum can wrap: 18446744073709551615 and 251 add up to 250, which would pass for
          // a stage of 250 rounds.
          if (last.wins > rounds || last.losses > rounds || last.ties > rounds || last.rounds() != rounds ||
              tally.size() != (settings.melee ? 5u : 3u)) {
            return fault("candidate " + std::to_string(index) + " has a result that is not [wins, losses, ties" +
                         (settings.melee ? ", points, squares" : "") + "] of " + std::to_string(rounds) + " rounds");
          }
        }
        // A melee stage has one tally for the whole battle; otherwise there has to be one for each
        // benchmark warrior.
        if (play.size() != (settings.melee ? 1 : settings.bench.size())) {
          return fault("candidate " + std::to_string(index) + " has no result for every benchmark warrior");
        }
        stages.push_back(std::move(play));
      }
    }
    for (const Json& entry : json.at("skipped")) {
      const auto index = whole<std::uint64_t>(entry.at("index"));
      if (index >= size) {
        return fault("skipped candidate " + std::to_string(index) + " is not a candidate of its grid");
      }
      // The values written beside the message are not read, as the index and the grid give them.
      // If an index is repeated, the later message replaces the earlier one.
      tuning.skipped[index] = entry.at("error").get<std::string>();
    }
  } catch (const Json::exception& error) {
    // Covers text that is not JSON, missing keys and values of the wrong type alike. NotWhole is
    // not derived from the library's exception, so it needs its own handler.
    return fault(std::string("not a Zunopt result: ") + error.what());
  } catch (const NotWhole&) {
    return fault("not a Zunopt result: a number that is not a whole number in its range");
  }
  return tuning;
}
