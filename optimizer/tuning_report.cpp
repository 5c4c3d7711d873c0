/*
 * Turns a run's state into text: a CSV row per played candidate, a table of the best ones, the
 * plan before the start, the winner's source and the closing lines. A candidate is an index into
 * the grid; its values follow the order of the settings' variations, and its scores come from
 * candidateScores over the stages it played. The functions change nothing in the run and return
 * strings for the caller to print or save. Stages and ranks count from 0 in the code and from 1 in
 * the text.
 */
#include "tuning_report.h"

#include <algorithm>
#include <cstdio>

#include "pairing.h"
#include "score_formula.h"
#include "source_values.h"

namespace {

// A word of a shell command, quoted when it holds anything but the
// characters of ordinary paths.
std::string shellWord(const std::string& word) {
  // A character outside this list, such as a space, a dollar sign or a tilde, makes the word
  // quoted, as a shell could split or expand it.
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=./,:@%";
  // An empty word is quoted too: as '' it stays an argument, where bare it would vanish from the
  // command.
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char c : word) {
    // A quote can't stand inside single quotes, so it closes them, adds an escaped one and opens
    // them again: it's.red becomes 'it'\''s.red'.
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

// Pairs values[i] with variations[i], so `values` may not hold more entries than the settings have
// variations. There is no space after the last pair, and no values give an empty text.
std::string valuesText(const TuningSettings& settings, const std::vector<std::int64_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i > 0 ? " " : "") + settings.variations[i].name + "=" + std::to_string(values[i]);
  }
  return text;
}

// Takes everything but the values and the stage from the run's settings. `stage` must be an index
// into settings.stages, counted from 0, and may be that of the validation. Hill options that were
// not set are left out.
std::string zuntourCommand(const TuningSettings& settings, const std::vector<std::int64_t>& values,
                           std::size_t stage) {
  std::string command = std::string(settings.melee ? "Zuntour --melee" : "Zuntour") + " --hill " +
                        shellWord(settings.hill.hill);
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
    // The hill's own placement seed is passed over because the stage's seed is written below, and
    // the option would otherwise stand twice.
    if (value && option != "--placement-seed") {
      command += " " + option + " " + std::to_string(*value);
    }
  }
  // Only a formula that differs from the default is named, and only in a melee; it goes through
  // shellWord as it can hold parentheses and a star, as in (W*W-1)/S.
  if (settings.melee && settings.scoreFormula != kDefaultScoreFormula) {
    command += " --score-formula " + shellWord(settings.scoreFormula);
  }
  command += " --seed " + std::to_string(settings.seed) + " --placement-seed " +
             std::to_string(settings.stagePlacementSeed(stage)) + " --rounds " +
             std::to_string(settings.stages[stage].rounds);
  for (std::size_t i = 0; i < values.size(); ++i) {
    command += " -D " + settings.variations[i].name + "=" + std::to_string(values[i]);
  }
  command.append(" ").append(shellWord(settings.warriorFile));
  // The words after --against are the benchmark. A melee has no such split: the candidate comes
  // first and the others follow it into the same battle.
  if (!settings.melee) {
    command.append(" --against");
  }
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
  // These columns must keep the order in which the loop below adds its fields.
  text += ",stage,rounds,wins,losses,ties,score,stderr,validation_score,validation_stderr\n";
  for (const auto& [index, stages] : tuning.played) {
    const CandidateScores scores = candidateScores(tuning.settings, stages);
    const Tally& tally = scores.race;
    text += std::to_string(index);
    for (const std::int64_t value : tuning.grid().values(index)) {
      text.append(",").append(std::to_string(value));
    }
    text.append(",").append(std::to_string(scores.stage + 1)).append(",") +=
        std::to_string(tuning.settings.stages[scores.stage].rounds) + "," + std::to_string(tally.wins) + "," +
        std::to_string(tally.losses) + "," + std::to_string(tally.ties) + "," + decimals(tally.mean(), 6) + "," +
        decimals(tally.standardError(), 6) + ",";
    if (scores.validation) {
      text += decimals(scores.validation->mean(), 6) + "," + decimals(scores.validation->standardError(), 6);
    } else {
      // The comma already written and this one leave both validation fields empty, so the row has
      // as many fields as the header.
      text += ",";
    }
    text += "\n";
  }
  return text;
}

std::string tuningTable(const Tuning& tuning, std::size_t top) {
  const TuningSettings& settings = tuning.settings;
  const bool validates = settings.validated > 0;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> header{"Rank"};
  for (const Variation& variation : settings.variations) {
    header.push_back(variation.name);
  }
  for (const char* column : {"Rounds", "Score", "Std. error", "Wins", "Losses", "Ties"}) {
    header.push_back(column);
  }
  if (validates) {
    header.insert(header.end(), {"Validation", "Std. error"});
  }
  rows.push_back(header);
  const std::vector<std::uint64_t> ranking = tuning.ranking();
  // `top` may be larger than the number of ranked candidates: with 10 asked for and 4 ranked, 4
  // rows follow the header.
  for (std::size_t rank = 0; rank < std::min(top, ranking.size()); ++rank) {
    const CandidateScores scores = candidateScores(settings, tuning.played.at(ranking[rank]));
    const Tally& tally = scores.race;
    std::vector<std::string> row{std::to_string(rank + 1)};
    for (const std::int64_t value : tuning.grid().values(ranking[rank])) {
      row.push_back(std::to_string(value));
    }
    for (const std::string& cell :
         {std::to_string(tally.rounds()), decimals(tally.mean(), 3), decimals(tally.standardError(), 3),
          std::to_string(tally.wins), std::to_string(tally.losses), std::to_string(tally.ties)}) {
      row.push_back(cell);
    }
    if (validates) {
      // A candidate without a validation score gets dashes, so its row is as long as the header.
      row.push_back(scores.validation ? decimals(scores.validation->mean(), 3) : "-");
      row.push_back(scores.validation ? decimals(scores.validation->standardError(), 3) : "-");
    }
    rows.push_back(row);
  }
  const std::string name = settings.warriorName.empty() ? settings.warriorFile : settings.warriorName;
  std::string text = "Tuning " + name + " against " + counted(settings.bench.size(), "warrior") +
                     (settings.melee ? " in a melee" : "") +
                     (settings.melee && settings.scoreFormula != kDefaultScoreFormula
                          ? " scored " + settings.scoreFormula
                          : "") +
                     ", " + counted(tuning.played.size(), "candidate") + " played";
  if (!tuning.skipped.empty()) {
    text += ", " + std::to_string(tuning.skipped.size()) + " skipped";
  }
  text += ", " + settings.hill.hill + ", seed " + std::to_string(settings.seed) + "\n";
  // Only once every candidate of the validation has played it (an
  // interrupted run ranks by what was played).
  if (validates && !tuning.currentStage()) {
    // The validation is the last entry of the stages, so racingStages() is also the number,
    // counted from 1, of the stage before it: with 3 racing stages the text says "best of stage
    // 3".
    const Stage& validation = settings.stages.back();
    text += "Ranked by the validation: the " + std::to_string(validation.candidates) + " best of stage " +
            std::to_string(settings.racingStages()) + " played " + std::to_string(validation.rounds) +
            " rounds again on placements that no stage used; the others by their last stage's score\n";
  }
  // Rounds are against the whole benchmark.
  return text + formatColumns(rows, static_cast<std::size_t>(-1));
}

std::string planText(const TuningSettings& settings) {
  const std::uint64_t bench = settings.bench.size();
  const std::size_t racing = settings.racingStages();
  std::string text = counted(settings.stages.front().candidates, "candidate") + " against " +
                     counted(bench, "warrior") + (settings.melee ? " in one battle each" : "") + " in " +
                     counted(racing, "stage") +
                     (racing == 1 ? " (the whole grid)" : " (the best third goes on)");
  if (settings.validated > 0) {
    text += ", then the " + std::to_string(settings.stages.back().candidates) +
            " best again on placements that no stage used (the validation, which picks the winner)";
  }
  text += ":\n";
  std::vector<std::vector<std::string>> rows{{"Stage", "Candidates", "Rounds", "Matches", "Rounds played"}};
  std::uint64_t matches = 0;
  std::uint64_t rounds = 0;
  for (std::size_t i = 0; i < settings.stages.size(); ++i) {
    const Stage& stage = settings.stages[i];
    // A melee is one battle per candidate.
    const std::uint64_t stageMatches = stage.candidates * (settings.melee ? 1 : bench);
    // For example, 90 candidates against 5 warriors at 100 rounds make 450 matches and 45000
    // rounds; in a melee they make 90 matches and 9000 rounds.
    matches += stageMatches;
    rounds += stageMatches * static_cast<std::uint64_t>(stage.rounds);
    rows.push_back({settings.isValidation(i) ? "validation" : std::to_string(i + 1), std::to_string(stage.candidates),
                    std::to_string(stage.rounds), std::to_string(stageMatches),
                    std::to_string(stageMatches * static_cast<std::uint64_t>(stage.rounds))});
  }
  // Candidates and rounds per match get no total: a candidate that goes on is counted in several
  // stages.
  rows.push_back({"all", "", "", std::to_string(matches), std::to_string(rounds)});
  return text + formatColumns(rows, static_cast<std::size_t>(-1));
}

namespace {

// "1.742 +- 0.061": a score and its standard error.
std::string scoreText(const Tally& tally) {
  char score[64];
  std::snprintf(score, sizeof score, "%.3f +- %.3f", tally.mean(), tally.standardError());
  return score;
}

}  // namespace

// Puts the first-ranked candidate's values into `source`, then collects the comment lines, the
// commands and the EQU lines in one block, which goes into the text in a single insert at the end.
std::string bestSource(const Tuning& tuning, const std::string& source, std::string_view version) {
  const TuningSettings& settings = tuning.settings;
  const std::uint64_t index = tuning.ranking().front();
  const std::vector<std::int64_t> values = tuning.grid().values(index);
  std::vector<Definition> definitions;
  for (std::size_t i = 0; i < values.size(); ++i) {
    definitions.push_back({settings.variations[i].name, values[i]});
  }
  const ValuedSource valued = withValues(source, definitions);
  const CandidateScores scores = candidateScores(settings, tuning.played.at(index));
  const std::size_t racing = settings.racingStages();
  // The shared end of both sentences below: it closes the parenthesis that each of them opens and
  // ends the comment line.
  const std::string how = std::to_string(racing) + (racing == 1 ? " stage" : " stages") + ", hill " +
                          settings.hill.hill + ", seed " + std::to_string(settings.seed) + ").\n";
  std::string added = "; Tuned by Zunopt " + std::string(version) + ": " + valuesText(settings, values) + " scored ";
  if (scores.validation) {
    added += scoreText(*scores.validation) + " points a round in the validation, " +
             std::to_string(scores.validation->rounds()) + " rounds against " +
             std::to_string(settings.bench.size()) + " warriors on placements that no stage used, and " +
             scoreText(scores.race) + " in its last stage; the validation of the " +
             std::to_string(settings.stages.back().candidates) + " best of " + std::to_string(tuning.played.size()) +
             " candidates decided (" + how;
  } else {
    added += scoreText(scores.race) + " points a round in " + std::to_string(scores.race.rounds()) +
             " rounds against " + std::to_string(settings.bench.size()) + " warriors, the best of " +
             std::to_string(tuning.played.size()) + " candidates (" + how;
  }
  added += "; Its games: " + zuntourCommand(settings, values, scores.stage) + "\n";
  if (scores.validation) {
    // Stages count from 0, so the number of racing stages is the index of the validation: after 3
    // racing stages, 0 to 2, it is stage 3.
    added += "; Its validation games: " + zuntourCommand(settings, values, racing) + "\n";
  }
  for (const Definition& definition : valued.definitions) {
    added += definition.name + " EQU " + std::to_string(definition.value) + "\n";
  }
  std::string text = valued.text;
  const std::size_t at = afterRedcodeLine(text);
  // When the insertion point follows a line without a line end, as when ";redcode" is the whole
  // text, a newline comes first, or the added comment would join that line. At 0 there is no
  // character before it to look at.
  if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') {
    added = "\n" + added;
  }
  return text.insert(at, added);
}

// The order of the checks matters: a finished run has nothing to add, a shard has to be merged,
// and only then is there a command to go on with.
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
  // Without a JSON file the results are not kept in a form that --resume can read, so no command
  // is offered.
  if (json.empty()) {
    return text + "; give --json FILE to keep a run that can go on\n";
  }
  text += "; go on with: Zunopt --resume " + shellWord(json);
  for (const std::string& word : outputs) {
    text.append(" ").append(shellWord(word));
  }
  return text + "\n";
}
