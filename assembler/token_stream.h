#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lexer.h"

// `name EQU text`: the name stands for the text wherever it is used.
struct EquDefinition {
  std::string_view name;
  std::string_view text;  // trimmed, without its comment
  int line = 0;
  int column = 0;       // of the name
  int textColumn = 0;   // where the text starts in its line
  // The lines of its text: more than one when EQU lines without a name
  // follow its own, each adding a line; such a name stands alone on a line.
  std::size_t lines = 1;
  // True when the definition is in error (it refers to itself): its uses are
  // neither expanded nor reported again.
  bool broken = false;
};

using EquTable = std::unordered_map<std::string_view, EquDefinition>;

// The counter of a FOR block and its value in the repetition being read.
struct Counter {
  std::string_view name;
  std::int64_t value = 0;
};

// What a TokenStream replaces, shared by every stream of one assembly.
struct Substitutions {
  const EquTable* equs = nullptr;
  // Tokens that EQU texts may still add, over all streams: a bound on the
  // work that names which double at every level could cause.
  std::size_t* budget = nullptr;
};

// The tokens of one line after substitution. Counters are glued onto the
// word before them ("b&i" is "b01" when i is 1) and onto digits that end in
// their name ("5i" is 501) everywhere; when reading
// with substitution, a counter's name is its value and an EQU name is the
// tokens of its text, which are read in turn. Tokens that come from an EQU
// text carry the column of the outermost name in the line.
class TokenStream {
 public:
  // `counters` lists the counters of the enclosing blocks, the innermost last.
  TokenStream(std::string_view text, int column, const Substitutions& substitutions,
              const std::vector<Counter>& counters);

  Token next(bool substituting);
  // Applies the substitutions to a token that next(false) returned last.
  Token substitute(Token token);
  // The EQU definition that `token` names, when it is a name that would be
  // replaced by a text (not a counter, not a broken definition).
  const EquDefinition* equNamed(const Token& token) const;
  // A token that follows in the line itself, without reading it: the
  // `ahead`th next token as next(false) would return it, but for glued
  // counters.
  Token peekPlain(int ahead = 1) const {
    Lexer lexer = frames_.back().lexer;
    Token token = lexer.next();
    while (--ahead > 0) token = lexer.next();
    return token;
  }

 private:
  struct Frame {
    Lexer lexer;
    const EquDefinition* equ = nullptr;
  };

  const Counter* counter(std::string_view name) const;
  Token glue(Token token, Lexer& lexer);
  Token glueNumber(Token token);
  // The token that `token` stands for; nothing when it is an EQU name whose
  // text is read from now on.
  std::optional<Token> replace(Token token);

  const Substitutions& substitutions_;
  const std::vector<Counter>& counters_;
  std::vector<Frame> frames_;
  std::deque<std::string> glued_;  // the text of glued words, kept while the stream lives
  int originColumn_ = 0;
  // The text that ended last, and the column just past it, until the next
  // token is read.
  std::optional<std::pair<const EquDefinition*, int>> endedText_;
  int endedTextUse_ = 0;  // the column of its name in the line
};
