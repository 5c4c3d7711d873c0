/*
 * Cuts a text into tokens, one for each call of next(), which moves position_ forward. next()
 * steps past a token before make() cuts its text from the start up to position_. fail() also sets
 * ended_, after which next() gives only end tokens, whereas a malformed number is an error that
 * lets reading go on.
 */
#include "lexer.h"

#include <array>
#include <limits>
#include <utility>

#include "diagnostic.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// '\r' counts as blank, so a line ending in CR LF leaves no stray character. '\n' does not, and
// would be an unexpected character.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
// Bytes above ASCII fail whether char is signed or not: they are then either negative or above
// 0x7F.
bool isPunctuation(char c) { return c > ' ' && c < 0x7F && !isIdentifierChar(c); }

constexpr char kCommentStart = ';';

// The operators of two characters; every other symbol is one character.
constexpr std::array<std::string_view, 6> kPairs{"==", "!=", "<=", ">=", "&&", "||"};

}  // namespace

bool isIdentifierStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentifierChar(char c) { return isIdentifierStart(c) || isDigit(c); }

Token Lexer::make(TokenKind kind, std::size_t start) {
  Token token;
  token.kind = kind;
  token.text = text_.substr(start, position_ - start);
  token.column = firstColumn_ + static_cast<int>(start);
  return token;
}

Token Lexer::fail(std::size_t start, std::string message) {
  Token token = make(TokenKind::Error, start);
  token.message = std::move(message);
  ended_ = true;
  return token;
}

Token Lexer::next() {
  while (!ended_ && position_ < text_.size() && isBlank(text_[position_])) {
    ++position_;
  }
  // position_ stays where it is, so further calls give the end token at the same column.
  if (ended_ || position_ == text_.size() || text_[position_] == kCommentStart) {
    ended_ = true;
    Token end;
    end.column = firstColumn_ + static_cast<int>(position_);
    return end;
  }
  const std::size_t start = position_;
  const char c = text_[position_];
  if (isIdentifierStart(c)) {
    while (position_ < text_.size() && isIdentifierChar(text_[position_])) {
      ++position_;
    }
    return make(TokenKind::Identifier, start);
  }
  if (isDigit(c)) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    bool tooLarge = false;
    for (; position_ < text_.size() && isDigit(text_[position_]); ++position_) {
      const int digit = text_[position_] - '0';
      // Tests value * 10 + digit against the limit without computing it: after 922337203685477580
      // a 7 still fits and an 8 does not. The remaining digits are consumed even so, and the
      // message quotes the whole number.
      if (value > (kMax - digit) / 10) {
        tooLarge = true;
      } else {
        value = value * 10 + digit;
      }
    }
    if (position_ < text_.size() && isIdentifierStart(text_[position_])) {
      while (position_ < text_.size() && isIdentifierChar(text_[position_])) {
        ++position_;
      }
      // The text after it is still read: the word may end in a FOR
      // counter, which a TokenStream glues on ("666z").
      Token bad = make(TokenKind::Error, start);
      bad.message = "bad number " + quote(bad.text);
      return bad;
    }
    if (tooLarge) {
      return fail(start, "number " + quote(text_.substr(start, position_ - start)) + " does not fit in 64 bits");
    }
    Token number = make(TokenKind::Number, start);
    number.value = value;
    return number;
  }
  if (isPunctuation(c)) {
    position_ += 1;
    for (const std::string_view pair : kPairs) {
      // At the end of the text substr gives one character, which matches no pair. "===" becomes
      // "==" and then "=".
      if (text_.substr(start, 2) == pair) {
        position_ = start + 2;
      }
    }
    return make(TokenKind::Symbol, start);
  }
  // position_ has not moved, so the token's text is empty and the message quotes the character
  // itself.
  return fail(start, "unexpected character " + quote(text_.substr(start, 1)));
}
