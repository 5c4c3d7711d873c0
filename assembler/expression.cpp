/*
 * Looks up binary operators by symbol and precedence level, and computes their values in checked
 * 64-bit arithmetic. Both lookups search one table, and applyBinary works on the operator that a
 * lookup found. No state is kept between calls. Operations that can fail return a message, or
 * nothing on success, and a caller must check that before using the result.
 */
#include "expression.h"

#include <array>
#include <limits>
#include <utility>

namespace {

using Op = BinaryOperator;

// The one value whose negation does not fit: its positive counterpart is one above the largest.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::string_view kOverflow = "overflow: the value does not fit in 64 bits";

struct OperatorName {
  std::string_view symbol;
  Op op;
  int level;
};

// The levels must run from 0 to kPrecedenceLevels - 1, with '+' and '-' at kSumLevel.
constexpr std::array<OperatorName, 13> kOperators{{
    {"||", Op::Or, 0},         {"&&", Op::And, 1},           {"==", Op::Equal, 2},    {"!=", Op::NotEqual, 2},
    {"<", Op::Less, 3},        {"<=", Op::LessEqual, 3},     {">", Op::Greater, 3},   {">=", Op::GreaterEqual, 3},
    {"+", Op::Add, 4},         {"-", Op::Subtract, 4},       {"*", Op::Multiply, 5},  {"/", Op::Divide, 5},
    {"%", Op::Remainder, 5},
}};

}  // namespace

bool isVariableName(std::string_view name) { return name.size() == 1 && name[0] >= 'a' && name[0] <= 'z'; }

// Symbol and level must both match: '+' is found at level 4, but asking for it at level 5 gives
// nothing.
std::optional<BinaryOperator> binaryOperator(std::string_view symbol, int level) {
  for (const OperatorName& name : kOperators) {
    if (name.level == level && name.symbol == symbol) return name.op;
  }
  return std::nullopt;
}

bool isBinaryOperator(std::string_view symbol) {
  for (const OperatorName& name : kOperators) {
    if (name.symbol == symbol) return true;
  }
  return false;
}

// An overflow in the sum, difference or product still stores the wrapped value in `result`, while
// the other errors leave it untouched.
std::optional<std::string> applyBinary(BinaryOperator op, std::int64_t left, std::int64_t right, std::int64_t& result) {
  switch (op) {
    case Op::Or: result = (left != 0 || right != 0) ? 1 : 0; return std::nullopt;
    case Op::And: result = (left != 0 && right != 0) ? 1 : 0; return std::nullopt;
    case Op::Equal: result = left == right; return std::nullopt;
    case Op::NotEqual: result = left != right; return std::nullopt;
    case Op::Less: result = left < right; return std::nullopt;
    case Op::LessEqual: result = left <= right; return std::nullopt;
    case Op::Greater: result = left > right; return std::nullopt;
    case Op::GreaterEqual: result = left >= right; return std::nullopt;
    case Op::Add:
      if (__builtin_add_overflow(left, right, &result)) return std::string(kOverflow);
      return std::nullopt;
    case Op::Subtract:
      if (__builtin_sub_overflow(left, right, &result)) return std::string(kOverflow);
      return std::nullopt;
    case Op::Multiply:
      if (__builtin_mul_overflow(left, right, &result)) return std::string(kOverflow);
      return std::nullopt;
    case Op::Divide:
      if (right == 0) return "division by zero";
      // This quotient would be one above the largest value, and the division itself is undefined
      // in C++.
      if (left == kMin && right == -1) return std::string(kOverflow);
      result = left / right;
      return std::nullopt;
    case Op::Remainder:
      if (right == 0) return "division by zero";
      // The quotient of kMin / -1 overflows, the remainder is plainly 0.
      result = right == -1 ? 0 : left % right;
      return std::nullopt;
  }
  // Each enumerator returns above, so only a value outside the enumeration gets here.
  return "unknown operator";
}

std::optional<std::string> negate(std::int64_t value, std::int64_t& result) {
  if (value == kMin) return std::string(kOverflow);
  result = -value;
  return std::nullopt;
}

std::int64_t logicalNot(std::int64_t value) { return value == 0 ? 1 : 0; }
