#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Why an expression has no value. An error that was reported already (a
// broken definition) is not reported again at each use.
struct EvaluationError {
  std::string message;
  bool alreadyReported = false;
};

// The value of a name, or why it has none.
struct NameValue {
  std::int64_t value = 0;
  std::optional<EvaluationError> error;
  // A variable's value in the hills' reading of expressions (see
  // kSumLevel), when that differs from `value`, C's reading.
  std::optional<std::int64_t> hills;
};

using NameResolver = std::function<NameValue(std::string_view name)>;

// Gives a variable its value in C's reading and in the hills' reading; an
// error when the name is no variable.
using VariableAssigner =
    std::function<std::optional<EvaluationError>(std::string_view name, std::int64_t value, std::int64_t hills)>;

// A variable is one of the 26 names a to z where no label has the name.
bool isVariableName(std::string_view name);

// The binary operators, from the loosest binding to the tightest in steps of
// precedence as in C: || then && then == != then < <= > >= then + - then * / %.
enum class BinaryOperator {
  Or, And, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Add, Subtract, Multiply, Divide, Remainder,
};

inline constexpr int kPrecedenceLevels = 6;

// The level of + and -. The assembler of the public hills reads a sum
// otherwise than C where a '-' is followed by a product (a term with * / or
// %): from there, the rest of the sum is subtracted as a whole, so that
// 10-2*3+1 is 10-(2*3+1), 3, where C gives 5. "The hills' reading" is that.
inline constexpr int kSumLevel = 4;

// The operator that `symbol` stands for at precedence `level` (0 is ||,
// kPrecedenceLevels - 1 is * / %); nothing when it is none of that level.
std::optional<BinaryOperator> binaryOperator(std::string_view symbol, int level);

// True when `symbol` is a binary operator of any level.
bool isBinaryOperator(std::string_view symbol);

// Signed 64-bit arithmetic. Division truncates toward zero and a remainder
// takes the sign of the dividend; comparisons and logic give 1 or 0, and both
// sides of && and || are evaluated. Division by zero and results that do
// not fit in 64 bits are errors.
std::optional<std::string> applyBinary(BinaryOperator op, std::int64_t left, std::int64_t right, std::int64_t& result);

// Unary '-' and '!'.
std::optional<std::string> negate(std::int64_t value, std::int64_t& result);
std::int64_t logicalNot(std::int64_t value);
