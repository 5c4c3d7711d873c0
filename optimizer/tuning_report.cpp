#include "tuning_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "hill_settings.h"
#include "pairing.h"
#include "result_file.h"
#include "source_values.h"
#include "warrior.h"

using Json = nlohmann::ordered_json;

namespace {

// A word of a shell command, quoted when it holds anything but the
// characters of ordinary paths.
std::string shellWord(const std::string& word) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=./,:@%";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string decimals(double value, int places) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", places, value);
  return text;
}

// Six decimals, as the JSON and CSV hold the derived numbers.
double rounded(double value) { return std::round(value * 1e6) / 1e6; }

Json valuesJson(const TuningSettings& settings, const std::vector<std::int64_t>& values) {
  Json json = Json::object();
  for (std::size_t i = 0; i < values.size(); ++i) {
    json[settings.variations[i].name] = values[i];
  }
  return json;
}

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
  const HillOptions& hill = settings.hill;
  json["hill"] = hill.hill;
  json["core_size"] = hill.coreSize ? Json(*hill.coreSize) : Json(nullptr);
  json["hill_arithmetic"] = hill.hillArithmetic;
  json["c_arithmetic"] = hill.cArithmetic;
  for (const auto& [option, value] : hill.hillOnly()) {
    if (option != "--placement-seed") {
      std::string key = option.substr(2);
      std::replace(key.begin(), key.end(), '-', '_');
      json[key] = value ? Json(*value) : Json(nullptr);
    }
  }
  json["seed"] = settings.seed;
  json["placement_seed"] = settings.placementSeed;
  json["rounds"] = settings.rounds;
  Json stages = Json::array();
  for (const Stage& stage : settings.stages) {
    stages.push_back({{"candidates", stage.candidates}, {"rounds", stage.rounds}});
  }
  json["stages"] = stages;
  if (settings.shard) {
    json["shard"] = {{"index", settings.shard->index},
                     {"count", settings.shard->count},
                     {"stage", settings.shardStage + 1}};
  }
  return json;
}

Json tallyJson(const Tally& tally) { return Json::array({tally.wins, tally.losses, tally.ties}); }

Json candidateJson(const Tuning& tuning, std::uint64_t index, const std::vector<StagePlay>& stages) {
  const TuningSettings& settings = tuning.settings;
  const std::vector<std::int64_t> values = tuning.grid().values(index);
  const Tally last = total(stages.back());
  const std::int32_t rounds = settings.stages[stages.size() - 1].rounds;
  Json json;
  json["index"] = index;
  json["values"] = valuesJson(settings, values);
  json["rounds"] = rounds;
  json["score"] = rounded(last.mean());
  json["stderr"] = rounded(last.standardError());
  json["wins"] = last.wins;
  json["losses"] = last.losses;
  json["ties"] = last.ties;
  Json played = Json::array();
  for (const StagePlay& stage : stages) {
    Json bench = Json::array();
    for (const Tally& tally : stage) {
      bench.push_back(tallyJson(tally));
    }
    played.push_back(bench);
  }
  json["stages"] = played;
  if (rounds == settings.rounds) {
    json["zuntour"] = zuntourCommand(settings, values, rounds);
    json["zuntour_score"] = last.points();
  } else {
    json["zuntour"] = nullptr;
    json["zuntour_score"] = nullptr;
  }
  return json;
}

std::string dumped(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// `json` at two-space indentation, its lines after the first indented by
// `depth` levels more.
std::string nested(const Json& json, int depth) {
  std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
  const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
  std::string result;
  for (const char c : text) {
    result += c;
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
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      throw NotWhole{};
    }
    return static_cast<T>(number);
  }
  if (!value.is_number_integer()) {
    throw NotWhole{};
  }
  const auto number = value.get<std::int64_t>();
  if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      (number > 0 && static_cast<std::uint64_t>(number) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
    throw NotWhole{};
  }
  return static_cast<T>(number);
}

std::optional<std::int64_t> optionalNumber(const Json& json, const char* key) {
  const Json& value = json.at(key);
  return value.is_null() ? std::nullopt : std::optional<std::int64_t>(whole<std::int64_t>(value));
}

// "1 warrior", "5 warriors".
std::string counted(std::uint64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string valuesText(const TuningSettings& settings, const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i > 0 ? " " : "") + settings.variations[i].name + "=" + std::to_string(values[i]);
  }
  return text;
}

std::string zuntourCommand(const TuningSettings& settings, const std::vector<std::int64_t>& values,
                           std::int32_t rounds) {
  std::string command = "Zuntour --hill " + shellWord(settings.hill.hill);
  if (settings.hill.coreSize) {
    command += " --core-size " + std::to_string(*settings.hill.coreSize);
  }
  if (settings.hill.hillArithmetic) {
    command += " --hill-arithmetic";
  }
  if (settings.hill.cArithmetic) {
    command += " --c-arithmetic";
  }
  for (const auto& [option, value] : settings.hill.hillOnly()) {
    if (value && option != "--placement-seed") {
      command += " " + option + " " + std::to_string(*value);
    }
  }
  command += " --seed " + std::to_string(settings.seed) + " --placement-seed " +
             std::to_string(settings.placementSeed) + " --rounds " + std::to_string(rounds);
  for (std::size_t i = 0; i < values.size(); ++i) {
    command += " -D " + settings.variations[i].name + "=" + std::to_string(values[i]);
  }
  command += " " + shellWord(settings.warriorFile) + " --against";
  for (const WarriorEntry& warrior : settings.bench) {
    command.append(" ").append(shellWord(warrior.file));
  }
  return command;
}

std::string tuningJson(const Tuning& tuning) {
  std::string text = "{\n  \"settings\": " + nested(settingsJson(tuning.settings), 1) + ",\n  \"candidates\": [";
  bool first = true;
  for (const auto& [index, stages] : tuning.played) {
    text += (first ? "\n    " : ",\n    ") + dumped(candidateJson(tuning, index, stages));
    first = false;
  }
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
  if (!tuning.currentStage() && !ranking.empty()) {
    const std::uint64_t index = ranking.front();
    const Tally tally = total(tuning.played.at(index).back());
    best = {{"index", index},
            {"values", valuesJson(tuning.settings, tuning.grid().values(index))},
            {"score", rounded(tally.mean())},
            {"stderr", rounded(tally.standardError())}};
  }
  text += "  \"finished\": " + std::string(tuning.currentStage() ? "false" : "true") + ",\n  \"best\": " +
          nested(best, 1) + "\n}\n";
  return text;
}

Result<Tuning> parseTuning(const std::string& text) {
  const auto fault = [](const std::string& message) { return Failure{{message}}; };
  Tuning tuning;
  try {
    const Json json = Json::parse(text);
    const Json& settingsIn = json.at("settings");
    TuningSettings& settings = tuning.settings;
    settings.version = settingsIn.at("version").get<std::string>();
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
      const Result<Variation> checked = parseVariation(variation.name + "=" + std::to_string(variation.low) + ".." +
                                                       std::to_string(variation.high) + "/" +
                                                       std::to_string(variation.step));
      if (!checked.ok()) {
        return fault("settings.vary: " + checked.failure().lines.front());
      }
      settings.variations.push_back(variation);
      settings.byEqu.push_back(vary.at("set_by").get<std::string>() == "EQU");
    }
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
    HillOptions& hill = settings.hill;
    hill.hill = settingsIn.at("hill").get<std::string>();
    hill.coreSize = optionalNumber(settingsIn, "core_size");
    // Results written before the choice of arithmetic was kept read sums as C
    // does, and so do those written before the hills' reading became the
    // rows' default, unless they asked for the hills' reading.
    const auto arithmetic = settingsIn.find("hill_arithmetic");
    hill.hillArithmetic = arithmetic != settingsIn.end() && arithmetic->get<bool>();
    const auto cReading = settingsIn.find("c_arithmetic");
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
    for (const Json& stage : settingsIn.at("stages")) {
      settings.stages.push_back({whole<std::uint64_t>(stage.at("candidates")), whole<std::int32_t>(stage.at("rounds"))});
    }
    if (settings.stages != racingPlan(Grid(settings.variations).size(), settings.rounds)) {
      return fault("settings.stages are not the stages of its grid and rounds");
    }
    if (settingsIn.contains("shard")) {
      const Json& shard = settingsIn["shard"];
      const Shard part{whole<std::uint32_t>(shard.at("index")), whole<std::uint32_t>(shard.at("count"))};
      const auto stage = whole<std::size_t>(shard.at("stage"));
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
      if (index >= size || tuning.played.contains(index) || stagesIn.empty() ||
          stagesIn.size() > settings.stages.size()) {
        return fault("candidate " + std::to_string(index) + " is not a candidate of its grid, or is listed twice");
      }
      std::vector<StagePlay>& stages = tuning.played[index];
      for (const Json& stageIn : stagesIn) {
        const auto rounds = static_cast<std::uint64_t>(settings.stages[stages.size()].rounds);
        StagePlay play;
        for (const Json& tally : stageIn) {
          play.push_back({whole<std::uint64_t>(tally.at(0)), whole<std::uint64_t>(tally.at(1)),
                          whole<std::uint64_t>(tally.at(2))});
          const Tally& last = play.back();
          if (last.wins > rounds || last.losses > rounds || last.ties > rounds || last.rounds() != rounds ||
              tally.size() != 3) {
            return fault("candidate " + std::to_string(index) + " has a result that is not [wins, losses, ties] of " +
                         std::to_string(rounds) + " rounds");
          }
        }
        if (play.size() != settings.bench.size()) {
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
      tuning.skipped[index] = entry.at("error").get<std::string>();
    }
  } catch (const Json::exception& error) {
    return fault(std::string("not a Zunopt result: ") + error.what());
  } catch (const NotWhole&) {
    return fault("not a Zunopt result: a number that is not a whole number in its range");
  }
  return tuning;
}

std::string tuningCsv(const Tuning& tuning) {
  std::string text = "index";
  for (const Variation& variation : tuning.settings.variations) {
    text.append(",").append(csvField(variation.name));
  }
  text += ",stage,rounds,wins,losses,ties,score,stderr\n";
  for (const auto& [index, stages] : tuning.played) {
    const Tally tally = total(stages.back());
    text += std::to_string(index);
    for (const std::int64_t value : tuning.grid().values(index)) {
      text.append(",").append(std::to_string(value));
    }
    text.append(",").append(std::to_string(stages.size())).append(",") +=
            std::to_string(tuning.settings.stages[stages.size() - 1].rounds) + "," + std::to_string(tally.wins) + "," +
            std::to_string(tally.losses) + "," + std::to_string(tally.ties) + "," + decimals(tally.mean(), 6) + "," +
            decimals(tally.standardError(), 6) + "\n";
  }
  return text;
}

std::string tuningTable(const Tuning& tuning, std::size_t top) {
  const TuningSettings& settings = tuning.settings;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header{"Rank"};
  for (const Variation& variation : settings.variations) {
    header.push_back(variation.name);
  }
  for (const char* column : {"Rounds", "Score", "Std. error", "Wins", "Losses", "Ties"}) {
    header.push_back(column);
  }
  rows.push_back(header);
  const std::vector<std::uint64_t> ranking = tuning.ranking();
  for (std::size_t rank = 0; rank < std::min(top, ranking.size()); ++rank) {
    const std::vector<StagePlay>& stages = tuning.played.at(ranking[rank]);
    const Tally tally = total(stages.back());
    std::vector<std::string> row{std::to_string(rank + 1)};
    for (const std::int64_t value : tuning.grid().values(ranking[rank])) {
      row.push_back(std::to_string(value));
    }
    for (const std::string& cell :
         {std::to_string(tally.rounds()), decimals(tally.mean(), 3), decimals(tally.standardError(), 3),
          std::to_string(tally.wins), std::to_string(tally.losses), std::to_string(tally.ties)}) {
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  const std::string name = settings.warriorName.empty() ? settings.warriorFile : settings.warriorName;
  std::string text = "Tuning " + name + " against " + counted(settings.bench.size(), "warrior") + ", " +
                     counted(tuning.played.size(), "candidate") + " played";
  if (!tuning.skipped.empty()) {
    text += ", " + std::to_string(tuning.skipped.size()) + " skipped";
  }
  text += ", " + settings.hill.hill + ", seed " + std::to_string(settings.seed) + "\n";
  // Rounds are against the whole benchmark.
  return text + formatColumns(rows, static_cast<std::size_t>(-1));
}

std::string planText(const TuningSettings& settings) {
  const std::uint64_t bench = settings.bench.size();
  std::string text = counted(settings.stages.front().candidates, "candidate") + " against " +
                     counted(bench, "warrior") + " in " + counted(settings.stages.size(), "stage") +
                     (settings.stages.size() == 1 ? " (the whole grid)" : " (the best third goes on)") + ":\n";
  std::vector<std::vector<std::string>> rows{{"Stage", "Candidates", "Rounds", "Matches", "Rounds played"}};
  std::uint64_t matches = 0;
  std::uint64_t rounds = 0;
  for (std::size_t i = 0; i < settings.stages.size(); ++i) {
    const Stage& stage = settings.stages[i];
    const std::uint64_t stageMatches = stage.candidates * bench;
    matches += stageMatches;
    rounds += stageMatches * static_cast<std::uint64_t>(stage.rounds);
    rows.push_back({std::to_string(i + 1), std::to_string(stage.candidates), std::to_string(stage.rounds),
                    std::to_string(stageMatches), std::to_string(stageMatches * static_cast<std::uint64_t>(stage.rounds))});
  }
  rows.push_back({"all", "", "", std::to_string(matches), std::to_string(rounds)});
  return text + formatColumns(rows, static_cast<std::size_t>(-1));
}

std::string bestSource(const Tuning& tuning, const std::string& source, std::string_view version) {
  const TuningSettings& settings = tuning.settings;
  const std::uint64_t index = tuning.ranking().front();
  const std::vector<std::int64_t> values = tuning.grid().values(index);
  std::vector<Definition> definitions;
  for (std::size_t i = 0; i < values.size(); ++i) {
    definitions.push_back({settings.variations[i].name, values[i]});
  }
  const ValuedSource valued = withValues(source, definitions);
  const Tally tally = total(tuning.played.at(index).back());
  char score[64];
  std::snprintf(score, sizeof score, "%.3f +- %.3f", tally.mean(), tally.standardError());
  std::string added = "; Tuned by Zunopt " + std::string(version) + ": " + valuesText(settings, values) +
                      " scored " + score + " points a round in " + std::to_string(tally.rounds()) +
                      " rounds against " + std::to_string(settings.bench.size()) +
                      " warriors, the best of " + std::to_string(tuning.played.size()) + " candidates (" +
                      std::to_string(settings.stages.size()) + (settings.stages.size() == 1 ? " stage" : " stages") +
                      ", hill " + settings.hill.hill + ", seed " + std::to_string(settings.seed) + ").\n";
  added += "; Its games: " + zuntourCommand(settings, values, settings.rounds) + "\n";
  for (const Definition& definition : valued.definitions) {
    added += definition.name + " EQU " + std::to_string(definition.value) + "\n";
  }
  std::string text = valued.text;
  const std::size_t at = afterRedcodeLine(text);
  if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
    added = "\n" + added;
  }
  return text.insert(at, added);
}
