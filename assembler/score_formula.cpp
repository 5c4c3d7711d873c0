/*
 * Evaluates a score formula once for each possible number of survivors and keeps the results in a
 * table, so that scoring a round is a lookup. Each evaluation sets up a token stream and a
 * statement parser of its own, with W and S as the only names that have a value. Errors come back
 * as text in the variant, and the first one ends the work.
 */
#include "score_formula.h"

#include <optional>

#include "parser.h"
#include "token_stream.h"

namespace {

// The name in quotes, as a message shows it.
std::string quoted(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text.push_back('\'');
  text.append(name);
  text.push_back('\'');
  return text;
}

// The value for one S, or why there is none.
std::variant<std::int64_t, std::string> evaluate(std::string_view formula, std::int64_t warriors,
                                                 std::int64_t survivors) {
  std::optional<std::string> problem;
  const EquTable noEqus;
  // With an empty EQU table no token comes from an EQU text, so this budget is never drawn on and
  // can be 0.
  std::size_t budget = 0;
  const Substitutions substitutions{&noEqus, &budget};
  const std::vector<Counter> noCounters;
  TokenStream stream(formula, 1, substitutions, noCounters);
  StatementParser parser(stream, [&](int column, std::string message, const Token*) {
    // Keeps the first message only; later ones may just follow from it.
    if (!problem) {
      problem = "column " + std::to_string(column) + ": " + std::move(message);
    }
  });

  // hillArithmetic stays false, which selects C's reading.
  Evaluation evaluation;
  evaluation.resolve = [&](std::string_view name) -> NameValue {
    if (name == "W") return {warriors, std::nullopt, std::nullopt};
    if (name == "S") return {survivors, std::nullopt, std::nullopt};
    return {0, EvaluationError{quoted(name) + " is neither W nor S"}, std::nullopt};
  };
  evaluation.assign = [](std::string_view name, std::int64_t, std::int64_t) -> std::optional<EvaluationError> {
    return EvaluationError{quoted(name) + " cannot be given a value in a score formula"};
  };

  std::optional<std::int64_t> value;
  int column = 0;
  const bool parsed = parser.parseExpression(evaluation, value, column);
  // Looked at before the parse result, because an evaluation error lets parsing go on and succeed,
  // and its message says more than the general one below.
  if (problem) return *problem;
  if (!parsed || !value) return std::string("the formula has no value");
  return *value;
}

}  // namespace

// For W=3 the formula (W*W-1)/S gives 8, 4 and 2 for S = 1, 2 and 3, stored at those indices. With
// no warriors the loop would not run and the formula would go unread, hence the need for at least
// 1.
std::variant<ScoreTable, std::string> scoreTable(std::string_view formula, std::uint32_t warriors) {
  ScoreTable table{std::string(formula), std::vector<std::int64_t>(warriors + 1, 0)};
  for (std::uint32_t s = 1; s <= warriors; ++s) {
    auto value = evaluate(formula, warriors, s);
    if (auto* message = std::get_if<std::string>(&value)) {
      return "score formula " + quoted(formula) + " with W=" + std::to_string(warriors) +
             " and S=" + std::to_string(s) + ": " + *message;
    }
    const std::int64_t points = std::get<std::int64_t>(value);
    if (points < -kMostRoundPoints || points > kMostRoundPoints) {
      return "score formula " + quoted(formula) + " with W=" + std::to_string(warriors) + " and S=" +
             std::to_string(s) + ": " + std::to_string(points) + " points, outside " +
             std::to_string(-kMostRoundPoints) + " to " + std::to_string(kMostRoundPoints);
    }
    table.points[s] = points;
  }
  return table;
}
