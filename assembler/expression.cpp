#include "expression.h"

#include <limits>

namespace {

using Kind = ExpressionItem::Kind;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

EvaluationError overflow(int column) { return {column, "overflow: the value does not fit in 64 bits"}; }

// Applies one binary operator; nothing when it overflows or divides by zero.
std::optional<EvaluationError> apply(Kind kind, std::int64_t left, std::int64_t right, int column,
                                     std::int64_t& result) {
  switch (kind) {
    case Kind::Add:
      if (__builtin_add_overflow(left, right, &result)) return overflow(column);
      return std::nullopt;
    case Kind::Subtract:
      if (__builtin_sub_overflow(left, right, &result)) return overflow(column);
      return std::nullopt;
    case Kind::Multiply:
      if (__builtin_mul_overflow(left, right, &result)) return overflow(column);
      return std::nullopt;
    case Kind::Divide:
      if (right == 0) return EvaluationError{column, "division by zero"};
      if (left == kMin && right == -1) return overflow(column);
      result = left / right;
      return std::nullopt;
    case Kind::Remainder:
      if (right == 0) return EvaluationError{column, "division by zero"};
      // The quotient of kMin / -1 overflows, the remainder is plainly 0.
      result = right == -1 ? 0 : left % right;
      return std::nullopt;
    case Kind::Number:
    case Kind::Name:
    case Kind::Negate:
      break;
  }
  return EvaluationError{column, "not a binary operator"};
}

}  // namespace

Evaluation evaluate(const Expression& expression, const NameResolver& resolve) {
  std::vector<std::int64_t> stack;
  for (const ExpressionItem& item : expression) {
    switch (item.kind) {
      case Kind::Number:
        stack.push_back(item.number);
        break;
      case Kind::Name: {
        NameValue named = resolve(item.name, item.column);
        if (named.error) {
          return {0, std::move(named.error)};
        }
        stack.push_back(named.value);
        break;
      }
      case Kind::Negate:
        if (stack.empty()) {
          return {0, EvaluationError{item.column, "operator without an operand"}};
        }
        if (stack.back() == kMin) {
          return {0, overflow(item.column)};
        }
        stack.back() = -stack.back();
        break;
      default: {
        if (stack.size() < 2) {
          return {0, EvaluationError{item.column, "operator without an operand"}};
        }
        const std::int64_t right = stack.back();
        stack.pop_back();
        std::int64_t result = 0;
        if (auto error = apply(item.kind, stack.back(), right, item.column, result)) {
          return {0, std::move(error)};
        }
        stack.back() = result;
        break;
      }
    }
  }
  if (stack.size() != 1) {
    return {0, EvaluationError{expression.empty() ? 0 : expression.front().column, "malformed expression"}};
  }
  return {stack.back(), std::nullopt};
}
