#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class TokenKind {
  Identifier,  // [A-Za-z_][A-Za-z0-9_]*
  Number,      // decimal digits
  Symbol,      // one printable punctuation character, or one of == != <= >= && ||
  End,         // the end of the statement: the line's end or its comment
  Error,       // text that is no token; `message` says why
};

struct EquDefinition;

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;   // a view into the source, or into the stream that made it
  int column = 0;          // in the line being read, counting from 1
  std::int64_t value = 0;  // the value of a Number
  // The outermost EQU name whose text this token came from; nothing for a
  // token of the line itself. Its column is then that of the name.
  const EquDefinition* via = nullptr;
  // The innermost EQU name whose text this token came from, and the column
  // where it stands in that name's line: a fault of the text is shown there.
  // An end of the line that follows at once on the end of a text has them
  // too, pointing just past that text.
  const EquDefinition* definition = nullptr;
  int textColumn = 0;
  // The text that ended right before this token, and the column just past
  // it: an expression that this token cannot go on with is that text's
  // fault ("step EQU 3044+" in "ADD #step, 1").
  const EquDefinition* afterText = nullptr;
  int afterTextColumn = 0;
  int afterTextUse = 0;  // the column of the name in the line
  std::string message;  // for an Error; empty when the error was reported already

  bool is(char c) const { return kind == TokenKind::Symbol && text.size() == 1 && text[0] == c; }
  bool is(std::string_view symbol) const { return kind == TokenKind::Symbol && text == symbol; }
};

// Reads the tokens of one piece of source text, one at a time, from its start
// up to a ';' or its end. After the End token it returns End again. A
// character that belongs to no token, or a malformed or oversized number,
// gives an Error token, and the text after it is not read (but for digits
// followed by a word, "bad number", after which reading may go on).
class Lexer {
 public:
  // `column` is the column of the text's first character in its line.
  explicit Lexer(std::string_view text, int column = 1) : text_(text), firstColumn_(column) {}

  Token next();

  // The unread rest of the text.
  std::string_view rest() const { return text_.substr(position_); }
  // Skips `count` characters of the rest.
  void skip(std::size_t count) { position_ += count; }
  // The column of the next unread character.
  int column() const { return firstColumn_ + static_cast<int>(position_); }

 private:
  Token make(TokenKind kind, std::size_t start);
  Token fail(std::size_t start, std::string message);

  std::string_view text_;
  int firstColumn_;
  std::size_t position_ = 0;
  bool ended_ = false;
};

bool isIdentifierStart(char c);
bool isIdentifierChar(char c);
