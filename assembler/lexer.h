#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "diagnostic.h"

enum class TokenKind {
  Identifier,  // [A-Za-z_][A-Za-z0-9_]*
  Number,      // decimal digits
  Symbol,      // one printable punctuation character
  End,         // the end of the statement: the line's end or its comment
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;   // a view into the source line
  int column = 0;          // counting from 1
  std::int64_t value = 0;  // the value of a Number
};

// Splits one source line into tokens, from its start up to a ';' or its end,
// and always closes the list with an End token. A character that belongs to
// no token, or a malformed or oversized number, adds an error and ends the
// list at that place with the End token; the function then returns false.
bool tokenizeLine(std::string_view line, int lineNumber, std::vector<Token>& tokens,
                  std::vector<Diagnostic>& diagnostics);
