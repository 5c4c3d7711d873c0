#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An operand expression, held in postfix order so that evaluating it needs
// no recursion however long it is: "2 * (a + 1)" is [2, a, 1, +, *].
struct ExpressionItem {
  enum class Kind : std::uint8_t { Number, Name, Negate, Add, Subtract, Multiply, Divide, Remainder };

  Kind kind = Kind::Number;
  std::int64_t number = 0;  // for Number
  std::string_view name;    // for Name: a view into the source
  int column = 0;           // where the number, name or operator stands
};

using Expression = std::vector<ExpressionItem>;

// Why an expression has no value. An error that was already reported where
// it arose (a broken EQU definition) is not reported again at each use.
struct EvaluationError {
  int column = 0;
  std::string message;
  bool alreadyReported = false;
};

// The value of a name, or why it has none.
struct NameValue {
  std::int64_t value = 0;
  std::optional<EvaluationError> error;
};

using NameResolver = std::function<NameValue(std::string_view name, int column)>;

struct Evaluation {
  std::int64_t value = 0;
  std::optional<EvaluationError> error;
};

// Evaluates in signed 64-bit arithmetic. Division truncates toward zero and
// a remainder takes the sign of the dividend. Division by zero and results
// that do not fit in 64 bits are errors, at the column of their operator;
// the first error ends the evaluation.
Evaluation evaluate(const Expression& expression, const NameResolver& resolve);
