#include "lexer.h"

#include <limits>

namespace {

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isPunctuation(char c) { return c > ' ' && c < 0x7F && !isIdentifierChar(c); }

constexpr char kCommentStart = ';';

}  // namespace

bool tokenizeLine(std::string_view line, int lineNumber, std::vector<Token>& tokens,
                  std::vector<Diagnostic>& diagnostics) {
  tokens.clear();
  std::size_t i = 0;
  auto fail = [&](std::size_t at, std::string message) {
    diagnostics.push_back({Diagnostic::Severity::Error, lineNumber, static_cast<int>(at + 1), std::move(message)});
    tokens.push_back({TokenKind::End, {}, static_cast<int>(at + 1)});
    return false;
  };

  while (i < line.size() && line[i] != kCommentStart) {
    const char c = line[i];
    const std::size_t start = i;
    if (isBlank(c)) {
      ++i;
    } else if (isIdentifierStart(c)) {
      while (i < line.size() && isIdentifierChar(line[i])) {
        ++i;
      }
      tokens.push_back({TokenKind::Identifier, line.substr(start, i - start), static_cast<int>(start + 1)});
    } else if (isDigit(c)) {
      constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
      std::int64_t value = 0;
      bool tooLarge = false;
      for (; i < line.size() && isDigit(line[i]); ++i) {
        const int digit = line[i] - '0';
        if (value > (kMax - digit) / 10) {
          tooLarge = true;
        } else {
          value = value * 10 + digit;
        }
      }
      if (i < line.size() && isIdentifierStart(line[i])) {
        while (i < line.size() && isIdentifierChar(line[i])) {
          ++i;
        }
        return fail(start, "bad number " + quote(line.substr(start, i - start)));
      }
      if (tooLarge) {
        return fail(start, "number " + quote(line.substr(start, i - start)) + " does not fit in 64 bits");
      }
      Token number{TokenKind::Number, line.substr(start, i - start), static_cast<int>(start + 1)};
      number.value = value;
      tokens.push_back(number);
    } else if (isPunctuation(c)) {
      ++i;
      tokens.push_back({TokenKind::Symbol, line.substr(start, 1), static_cast<int>(start + 1)});
    } else {
      return fail(start, "unexpected character " + quote(line.substr(start, 1)));
    }
  }
  tokens.push_back({TokenKind::End, {}, static_cast<int>(i + 1)});
  return true;
}
