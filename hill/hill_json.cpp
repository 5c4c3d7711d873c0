/*
 * Turns the hill's views into JSON text. Each document is built as an ordered object, so its
 * members come out in the order they are added here, and then goes through one function that fixes
 * indentation, encoding and the final newline. Values that are absent are written as null so that
 * the member stays in place; the battle note and the token are the exceptions and are left out
 * when they do not apply. The standings, warrior and pair documents dereference the view's config
 * unchecked, so it must be set.
 */
#include "hill_json.h"

#include <string>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// Only an empty optional gives null; a stored 0 is still written as 0. Both branches are Json
// because the conditional needs one common type.
Json optionalNumber(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// The empty string stands for "not there", so a reader gets null and never "".
Json optionalText(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

std::string dump(const Json& json) {
  // Invalid UTF-8 in a name or a source is replaced rather than refused.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Per 100 rounds, to two decimals, as the tool's lines show it.
Json per100(const Score& score) { return std::stod(per100Text(score, 2)); }

Json optionalScore(const std::optional<Score>& score) { return score ? Json(score->points) : Json(nullptr); }
// The number is parsed back from the two-decimal text, so it is rounded exactly as the text is but
// written as a JSON number: "150.00" comes out as 150.0.
Json optionalPer100(const std::optional<Score>& score) { return score ? per100(*score) : Json(nullptr); }

Json historyJson(const std::vector<HistoryRow>& rows) {
  // Starts as an explicit array, since a default Json is null and a history without rows should
  // read [].
  Json list = Json::array();
  for (const HistoryRow& row : rows) {
    // The braces become an object because each element is a pair that begins with a string. A
    // submission of 0 means there is none, hence null.
    list.push_back({{"at", row.at},
                    {"event", row.event},
                    {"warrior", row.warrior},
                    {"name", row.name},
                    {"submission", row.submission == 0 ? Json(nullptr) : Json(row.submission)},
                    {"old_rank", optionalNumber(row.oldRank)},
                    {"new_rank", optionalNumber(row.newRank)}});
  }
  return list;
}

}  // namespace

std::string standingsJson(const StandingsView& view) {
  const HillConfig& config = *view.config;
  Json json = {{"title", config.title},  {"hill", config.hill},  {"size", config.size},
               {"rounds", config.rounds}, {"seed", config.seed}, {"evaluated", view.evaluated},
               {"battles", playsBattles(config)}};
  // Set before the standings are added, so the note precedes the table in the output.
  if (playsBattles(config)) {
    json["battle_note"] = kBattleNote;
  }
  Json standings = Json::array();
  // Rows keep the view's order; nothing is sorted here, and the rank is the one already stored in
  // the row.
  for (const StandingView& row : view.standings) {
    standings.push_back({{"rank", row.row.rank},
                         {"id", row.row.warrior},
                         {"name", row.name},
                         {"author", row.author},
                         {"score", row.row.score},
                         {"score_per_100_rounds", per100(scoreOf(row.row))},
                         {"wins", row.row.wins},
                         {"losses", row.row.losses},
                         {"ties", row.row.ties},
                         {"age", row.age}});
  }
  json["standings"] = standings;
  Json waiting = Json::array();
  for (const SubmissionRow& row : view.waiting) {
    waiting.push_back({{"submission", row.id}, {"name", row.name}, {"author", row.author}, {"submitted", row.submitted}});
  }
  json["waiting"] = waiting;
  return dump(json);
}

std::string warriorJson(const WarriorView& view) {
  const WarriorRow& warrior = view.warrior;
  // The score now, or when it was pushed off at once.
  std::optional<Score> score;
  // A current standing takes precedence over the result at being pushed off. With neither, `score`
  // stays empty and both score members below are null.
  if (view.standing) {
    score = scoreOf(*view.standing);
  } else if (view.pushedOffAtOnce) {
    score = view.pushedOffAtOnce->score;
  }
  // `rank` is null for a warrior without one, while `would_be_rank` is filled only for a warrior
  // pushed off at once, so the two are kept apart.
  Json json = {{"id", warrior.id},
               {"name", warrior.name},
               {"author", warrior.author},
               {"hash", warrior.hash},
               {"resident", warrior.resident},
               {"rank", view.rank ? Json(*view.rank) : Json(nullptr)},
               {"score", optionalScore(score)},
               {"score_per_100_rounds", optionalPer100(score)},
               {"would_be_rank", view.pushedOffAtOnce ? Json(view.pushedOffAtOnce->rank) : Json(nullptr)},
               {"entered", warrior.entered},
               {"left", optionalText(warrior.left)},
               {"age", warrior.age},
               {"submission", warrior.submission},
               {"source", warrior.source}};
  Json results = Json::array();
  for (const OpponentResult& result : view.results) {
    results.push_back({{"pair", result.pair.id},
                       {"opponent", result.opponent},
                       {"opponent_name", result.opponentName},
                       {"opponent_resident", result.opponentResident},
                       {"program", result.program},
                       {"wins", result.wins},
                       {"losses", result.losses},
                       {"ties", result.ties}});
  }
  json["results"] = results;
  if (playsBattles(*view.config)) {
    json["battle_note"] = kBattleNote;
  }
  json["history"] = historyJson(view.history);
  return dump(json);
}

std::string pairJson(const PairView& view) {
  const PairRow& pair = view.pair;
  const HillConfig& config = *view.config;
  // `rounds` is the length of the outcome string, which has one letter per round, and not the
  // config's setting. The zunwatch command is made for round 0, the first.
  Json json = {{"id", pair.id},
               {"first", {{"id", pair.first}, {"name", pair.firstName}}},
               {"second", {{"id", pair.second}, {"name", pair.secondName}}},
               {"hill", config.hill},
               {"seed", config.seed},
               {"s", pair.s},
               {"rounds", pair.outcomes.size()},
               {"first_wins", pair.firstWins},
               {"second_wins", pair.secondWins},
               {"ties", pair.ties},
               {"outcomes", pair.outcomes},
               {"zuntour", zuntourCommand(config, pair)},
               {"zunwatch", zunwatchCommand(config, pair, 0)}};
  return dump(json);
}

std::string submissionJson(const SubmissionView& view) {
  const SubmissionRow& submission = view.submission;
  // The position is given only while the state is "waiting". For the score, the result at being
  // pushed off comes before `view.score`; wrapping it in std::optional gives both branches the
  // same type.
  Json json = {{"submission", submission.id},
               {"name", submission.name},
               {"author", submission.author},
               {"state", submission.state},
               {"submitted", submission.submitted},
               {"finished", optionalText(submission.finished)},
               {"position", submission.state == "waiting" ? Json(view.position) : Json(nullptr)},
               {"warrior", optionalNumber(submission.warrior)},
               {"rank", view.rank ? Json(*view.rank) : Json(nullptr)},
               {"score", optionalScore(view.pushedOffAtOnce ? std::optional(view.pushedOffAtOnce->score) : view.score)},
               {"score_per_100_rounds",
                optionalPer100(view.pushedOffAtOnce ? std::optional(view.pushedOffAtOnce->score) : view.score)},
               {"would_be_rank", view.pushedOffAtOnce ? Json(view.pushedOffAtOnce->rank) : Json(nullptr)},
               {"message", optionalText(submission.message)},
               {"warnings", view.warnings}};
  // The member is missing, not null, when the view carries no token.
  if (view.token) {
    json["token"] = *view.token;
  }
  return dump(json);
}

std::string errorJson(const std::string& message, const std::vector<std::string>& lines) {
  // Without lines, the vector still converts to an empty array, so "lines" is present in each
  // error body.
  return dump(Json{{"error", message}, {"lines", lines}});
}
