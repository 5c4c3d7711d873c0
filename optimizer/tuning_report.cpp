#include "tuning_report.h"

#include <algorithm>
#include <cstdio>

#include "pairing.h"
#include "source_values.h"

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
  command.append(" ").append(shellWord(settings.warriorFile)).append(" --against");
  for (const WarriorEntry& warrior : settings.bench) {
    command.append(" ").append(shellWord(warrior.file));
  }
  return command;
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

std::string closingText(const Tuning& tuning, const std::string& json, const std::vector<std::string>& outputs,
                        bool interrupted) {
  const std::optional<std::size_t> stage = tuning.currentStage();
  if (!stage) {
    return "";
  }
  const std::string stages = std::to_string(tuning.settings.stages.size());
  if (tuning.settings.shard) {
    return "Shard " + shardText(*tuning.settings.shard) + " of stage " +
           std::to_string(tuning.settings.shardStage + 1) + " of " + stages + " played; merge the shards with --merge\n";
  }
  std::string text = (interrupted ? "Stopped in stage " : "Stages played up to stage ") + std::to_string(*stage + 1) +
                     " of " + stages;
  if (json.empty()) {
    return text + "; give --json FILE to keep a run that can go on\n";
  }
  text += "; go on with: Zunopt --resume " + shellWord(json);
  for (const std::string& word : outputs) {
    text.append(" ").append(shellWord(word));
  }
  return text + "\n";
}
