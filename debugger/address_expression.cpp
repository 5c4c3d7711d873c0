/*
 * Evaluates an address expression in one pass from left to right, without building a tree. Each
 * precedence level is a method that calls the next tighter one: sum, product, unary, primary, and
 * back to sum inside parentheses. All of them share the position at_ and hand an empty optional
 * upwards after a fault, while the message waits in error_ for evaluateAddress. Names are looked
 * up through the caller's function.
 */
#include "address_expression.h"

#include <cctype>
#include <limits>

namespace {

// `text` in single quotes.
std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

// A recursive descent over the text, which stops at the first fault.
class Parser {
 public:
  // Both the text and the lookup function are only referred to, so they must outlive the parser.
  Parser(std::string_view text, const NameValue& nameValue) : text_(text), nameValue_(nameValue) {}

  // Text left over after a complete sum is a fault: "2 3" gives 2 and then stops at '3'.
  std::optional<std::int64_t> whole() {
    std::optional<std::int64_t> value = sum();
    skipSpace();
    if (value && at_ != text_.size()) {
      return fault("unexpected " + quoted(text_.substr(at_, 1)) + " in " + quoted(text_));
    }
    return value;
  }

  const std::string& error() const { return error_; }

 private:
  // Values are kept small enough that no sum or product overflows: an
  // address expression has no use for numbers beyond 2^40.
  static constexpr std::int64_t kLargest = std::int64_t{1} << 40;

  // Keeps the first message only, and returns the empty value so that callers can report and leave
  // in one statement.
  std::optional<std::int64_t> fault(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
    }
    return std::nullopt;
  }

  std::optional<std::int64_t> bounded(std::int64_t value) {
    if (value > kLargest || value < -kLargest) {
      return fault(quoted(text_) + " is too large a number");
    }
    return value;
  }

  void skipSpace() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
      ++at_;
    }
  }

  // Blanks are skipped even when `c` does not follow, so they may stand between any two tokens.
  bool take(char c) {
    skipSpace();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Works from the left: 10-3-2 is (10-3)-2 = 5.
  std::optional<std::int64_t> sum() {
    std::optional<std::int64_t> value = product();
    while (value) {
      if (take('+')) {
        const std::optional<std::int64_t> right = product();
        value = right ? bounded(*value + *right) : std::nullopt;
      } else if (take('-')) {
        const std::optional<std::int64_t> right = product();
        value = right ? bounded(*value - *right) : std::nullopt;
      } else {
        break;
      }
    }
    return value;
  }

  // The three operators rank equally and also go from the left, with division cut towards zero:
  // 7/2*2 is 3*2 = 6, and -7/2 is -3.
  std::optional<std::int64_t> product() {
    std::optional<std::int64_t> value = unary();
    while (value) {
      char op = 0;
      if (take('*')) {
        op = '*';
      } else if (take('/')) {
        op = '/';
      } else if (take('%')) {
        op = '%';
      } else {
        break;
      }
      const std::optional<std::int64_t> right = unary();
      if (!right) {
        return std::nullopt;
      }
      if (op != '*' && *right == 0) {
        return fault("division by zero in " + quoted(text_));
      }
      value = bounded(op == '*' ? *value * *right : op == '/' ? *value / *right : *value % *right);
    }
    return value;
  }

  // Calls itself for repeated signs, so "--5" is 5 and "2*-3" is -6.
  std::optional<std::int64_t> unary() {
    if (take('-')) {
      const std::optional<std::int64_t> value = unary();
      return value ? std::optional(-*value) : std::nullopt;
    }
    if (take('+')) {
      return unary();
    }
    return primary();
  }

  std::optional<std::int64_t> primary() {
    skipSpace();
    if (take('(')) {
      const std::optional<std::int64_t> value = sum();
      if (value && !take(')')) {
        return fault("a ')' is missing in " + quoted(text_));
      }
      return value;
    }
    const std::size_t begin = at_;
    const auto nameCharacter = [&](std::size_t i) {
      return i < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[i])) != 0 || text_[i] == '_');
    };
    // A program's number and a dot before a name: "2.bomb".
    std::size_t digitsEnd = at_;
    while (digitsEnd < text_.size() && std::isdigit(static_cast<unsigned char>(text_[digitsEnd])) != 0) {
      ++digitsEnd;
    }
    // The dot must be followed by a name character; otherwise the digits are read as a plain
    // number and the dot is left for whole() to reject.
    const bool qualified = digitsEnd > at_ && digitsEnd < text_.size() && text_[digitsEnd] == '.' &&
                           nameCharacter(digitsEnd + 1);
    if (qualified) {
      // `begin` stays at the first digit, so the name looked up keeps its prefix, as in "2.bomb".
      at_ = digitsEnd + 1;
    } else if (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) {
      std::int64_t value = 0;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) {
        value = value * 10 + (text_[at_++] - '0');
        // Tested after each digit, so a long row of digits stops before `value` can overflow.
        if (value > kLargest) {
          return fault(quoted(text_) + " is too large a number");
        }
      }
      return value;
    }
    while (nameCharacter(at_)) {
      ++at_;
    }
    // Nothing was consumed: either the text ended where a value was due, as in "pc+", or another
    // character stands there.
    if (at_ == begin) {
      return fault(at_ == text_.size() ? "an address is missing" : quoted(text_) + " is not an address");
    }
    const std::string_view name = text_.substr(begin, at_ - begin);
    const std::optional<std::int64_t> value = nameValue_(name);
    if (!value) {
      return fault("unknown label " + quoted(name));
    }
    return value;
  }

  std::string_view text_;
  const NameValue& nameValue_;
  std::size_t at_ = 0;
  std::string error_;
};

}  // namespace

Result<std::int64_t> evaluateAddress(std::string_view text, const NameValue& nameValue) {
  Parser parser(text, nameValue);
  const std::optional<std::int64_t> value = parser.whole();
  if (!value) {
    return Failure{{parser.error()}};
  }
  return *value;
}
