/*
 * Delivers the tokens of a text after gluing counter values onto words and, on request, putting
 * counter values and EQU texts in place of names. An EQU text is not copied in: it gets a frame
 * with its own lexer on top of frames_, next() reads from the top frame, and the frame is popped
 * when its text ends. Tokens from a text are marked with its definition and with the column where
 * the outermost name stood, so that messages can point at both places.
 */
#include "token_stream.h"

#include <optional>
#include <string>
#include <utility>

#include "diagnostic.h"

namespace {

// Keeps the column and origin of the token, so the message lands where the token stood.
Token errorToken(const Token& at, std::string message) {
  Token error = at;
  error.kind = TokenKind::Error;
  error.message = std::move(message);
  return error;
}

// A counter's value as glued onto a word: at least two digits.
std::string twoDigits(std::int64_t value) {
  std::string digits = std::to_string(value);
  return digits.size() < 2 ? "0" + digits : digits;
}

}  // namespace

TokenStream::TokenStream(std::string_view text, int column, const Substitutions& substitutions,
                         const std::vector<Counter>& counters)
    : substitutions_(substitutions), counters_(counters) {
  // The bottom frame is the text itself: it has no EQU and is never popped, so frames_ is never
  // empty.
  frames_.push_back({Lexer(text, column), nullptr});
}

const Counter* TokenStream::counter(std::string_view name) const {
  // Searched from the back, so that of two counters with the same name the one added last wins.
  for (auto it = counters_.rbegin(); it != counters_.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

// Digits that end in a counter's name, "666z", are a number that ends in
// the counter's two digits.
Token TokenStream::glueNumber(Token token) {
  const std::size_t digits = token.text.find_first_not_of("0123456789");
  if (digits == std::string_view::npos) {
    return token;  // a number too large
  }
  const Counter* found = counter(token.text.substr(digits));
  if (!found) {
    return token;
  }
  std::string text(token.text.substr(0, digits));
  text += twoDigits(found->value);
  // Any 18 digits fit 64 bits, so the conversion below cannot overflow. With z at 7, "666z"
  // becomes 66607.
  if (text.size() > 18) {
    return errorToken(token, "the counter makes a number of more than 18 digits");
  }
  token.kind = TokenKind::Number;
  token.value = std::stoll(text);
  // A token's text is a view, so the glued string has to be kept in the stream.
  token.text = glued_.emplace_back(std::move(text));
  token.message.clear();
  return token;
}

// "word&i&j" becomes one word, "&i" alone a number of its digits.
Token TokenStream::glue(Token token, Lexer& lexer) {
  if (token.kind == TokenKind::Error && !token.text.empty() && token.text[0] >= '0' && token.text[0] <= '9') {
    return glueNumber(std::move(token));
  }
  const bool alone = token.is('&');
  if (token.kind != TokenKind::Identifier && !alone) {
    return token;
  }
  std::string text(alone ? std::string_view() : token.text);
  bool glued = false;
  // A token that is itself '&' has already been read, so the first name starts at once; on later
  // turns the '&' is still ahead and is stepped over.
  bool ampersandRead = alone;
  while (true) {
    const std::string_view rest = lexer.rest();
    const std::size_t start = ampersandRead ? 0 : 1;
    // An '&' glues only when a name starts directly after it; otherwise it is left for the next
    // token.
    if (rest.size() <= start || (!ampersandRead && rest[0] != '&') || !isIdentifierStart(rest[start])) {
      break;
    }
    std::size_t end = start;
    while (end < rest.size() && isIdentifierChar(rest[end])) ++end;
    const std::string_view name = rest.substr(start, end - start);
    const Counter* found = counter(name);
    if (!found) {
      std::string written = "&";
      written += name;
      return errorToken(token, quote(written) + " names no FOR counter");
    }
    // With i at 3 and j at 12, "x&i&j" becomes "x0312".
    text += twoDigits(found->value);
    lexer.skip(end);
    glued = true;
    ampersandRead = false;
  }
  if (!glued) {
    return token;
  }
  token.text = glued_.emplace_back(std::move(text));
  if (alone) {
    if (token.text.size() > 18) {
      return errorToken(token, "glued counters make a number of more than 18 digits");
    }
    token.kind = TokenKind::Number;
    token.value = std::stoll(std::string(token.text));
  }
  return token;
}

// Follows the same precedence as replace(): a counter hides an EQU of the same name.
const EquDefinition* TokenStream::equNamed(const Token& token) const {
  if (token.kind != TokenKind::Identifier || counter(token.text)) {
    return nullptr;
  }
  const auto found = substitutions_.equs->find(token.text);
  return found == substitutions_.equs->end() || found->second.broken ? nullptr : &found->second;
}

// Gives the token to deliver, or nothing when it has opened an EQU text instead, in which case the
// caller must read on to get a token.
std::optional<Token> TokenStream::replace(Token token) {
  if (token.kind != TokenKind::Identifier) {
    return token;
  }
  if (const Counter* found = counter(token.text)) {
    token.kind = TokenKind::Number;
    token.value = found->value;
    return token;
  }
  const auto found = substitutions_.equs->find(token.text);
  if (found == substitutions_.equs->end()) {
    return token;
  }
  const EquDefinition& equ = found->second;
  if (equ.broken) {
    return errorToken(token, "");
  }
  if (equ.lines > 1) {
    return errorToken(token, quote(equ.name) + " stands for " + std::to_string(equ.lines) +
                                 " lines, so it can stand only alone on a line");
  }
  // Without a cycle, texts nest at most as deep as there are names.
  if (frames_.size() > substitutions_.equs->size()) {
    return errorToken(token, "the text of " + quote(equ.name) + " refers to itself");
  }
  // Set only when leaving the line itself, so tokens of nested texts also report the column of the
  // outermost name.
  if (frames_.size() == 1) {
    originColumn_ = token.column;
  }
  frames_.push_back({Lexer(equ.text, equ.textColumn), &equ});
  return std::nullopt;
}

// For a token that was read without substitution. It must be the last one read, as its text is
// opened at the current position.
Token TokenStream::substitute(Token token) {
  if (auto replaced = replace(std::move(token))) {
    return std::move(*replaced);
  }
  return next(true);
}

Token TokenStream::next(bool substituting) {
  while (true) {
    // Taken anew on each turn, because popping a frame or opening a text changes the vector it
    // refers into.
    Frame& frame = frames_.back();
    Token token = frame.lexer.next();
    const bool inText = frames_.size() > 1;
    if (token.kind == TokenKind::End && inText) {
      // When nested texts end together, the innermost ends first and is the one remembered.
      if (!endedText_) {
        endedText_ = std::pair(frame.equ, frame.lexer.column());
        endedTextUse_ = originColumn_;
      }
      frames_.pop_back();
      continue;
    }
    token = glue(std::move(token), frame.lexer);
    if (inText) {
      token.definition = frame.equ;
      token.textColumn = token.column;
      token.column = originColumn_;
      // The frame above the bottom one is the text that the line itself named, however deep the
      // token lies.
      token.via = frames_[1].equ;
      // Limits growth that the nesting check allows: if each of 11 texts names the one before it
      // twice, the last holds 1024 copies of the first. Names inside texts count too, as the
      // budget is drawn on before they are replaced.
      if (*substitutions_.budget == 0) {
        // A fault of the use, not of any one text.
        token.definition = nullptr;
        return errorToken(token, "EQU texts here expand to too many tokens");
      }
      --*substitutions_.budget;
    } else if (endedText_) {
      token.afterText = endedText_->first;
      token.afterTextColumn = endedText_->second;
      token.afterTextUse = endedTextUse_;
      if (token.kind == TokenKind::End) {
        // At the name whose text ended, like the text's own tokens.
        token.column = endedTextUse_;
        token.definition = endedText_->first;
        token.textColumn = endedText_->second;
        token.via = endedText_->first;
      }
    }
    // Only the token right after a text remembers it, so the mark is cleared with every token
    // read.
    endedText_.reset();
    if (!substituting) {
      return token;
    }
    if (auto replaced = replace(std::move(token))) {
      return std::move(*replaced);
    }
  }
}
