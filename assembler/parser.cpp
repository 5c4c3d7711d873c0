#include "parser.h"

#include <array>
#include <cctype>
#include <utility>

#include "diagnostic.h"
#include "instruction_set.h"
#include "suggestion.h"

namespace {

constexpr std::array<std::pair<std::string_view, StatementKind>, 6> kPseudoOps{{
    {"EQU", StatementKind::Equ}, {"ORG", StatementKind::Org}, {"END", StatementKind::End},
    {"FOR", StatementKind::For}, {"ROF", StatementKind::Rof}, {"PIN", StatementKind::Pin},
}};

// Parentheses and unary operators nest at most this deep, so that parsing,
// which recurses on them, has a bounded depth whatever the input.
constexpr int kMaxNesting = 256;

// Only `a` is raised to upper case, so `b` must be upper case already: "equ" matches "EQU", but
// "EQU" does not match "equ". The cast is needed because std::toupper is undefined for a negative
// char.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

template <typename Table>
auto lookUp(const Table& table, std::string_view name) -> std::optional<typename Table::value_type::second_type> {
  for (const auto& [text, value] : table) {
    if (equalsIgnoringCase(name, text)) return value;
  }
  return std::nullopt;
}

std::optional<AddressMode> modeOf(const Token& token) {
  if (token.kind != TokenKind::Symbol || token.text.size() != 1) return std::nullopt;
  return instruction_set::modeWithSymbol(token.text[0]);
}

// What stands where something else was expected; at a token after a text
// that is blamed for it, the text's end.
std::string describe(const Token& token) {
  if (token.kind == TokenKind::End || (token.afterText && token.definition == token.afterText)) {
    return token.definition ? "the end of the text" : "the end of the line";
  }
  return quote(token.text);
}

std::string_view pseudoOpName(StatementKind kind) {
  for (const auto& [name, k] : kPseudoOps) {
    if (k == kind) return name;
  }
  return "";
}

// Symbols that start or close an expression, or separate operands: where
// one of them stands, "expected an expression" says more than "unknown
// addressing mode".
bool startsExpression(const Token& token) {
  return token.is('(') || token.is(')') || token.is('+') || token.is('-') || token.is('!') || token.is(',') ||
         token.is('.') || token.is(':');
}

// A token where an expression cannot go on, as the fault of the text that
// ended right before it when there is one.
Token blamingText(const Token& at) {
  Token token = at;
  if (at.afterText && !at.definition) {
    token.definition = at.afterText;
    token.textColumn = at.afterTextColumn;
    token.via = at.afterText;
    token.column = at.afterTextUse;
  }
  return token;
}

}  // namespace

ClosestName closestReservedWord(std::string_view text) {
  ClosestName closest(text, true);
  for (const instruction_set::OpcodeEntry& entry : instruction_set::kOpcodes) closest.consider(entry.name);
  closest.consider("SEQ");
  for (const auto& [name, kind] : kPseudoOps) closest.consider(name);
  return closest;
}

bool isReservedWord(std::string_view text) { return instruction_set::opcodeNamed(text) || lookUp(kPseudoOps, text); }

StatementParser::StatementParser(TokenStream& stream, LineReporter report)
    : stream_(stream), report_(std::move(report)), current_(stream_.next(false)) {}

Token StatementParser::take() {
  Token token = std::move(current_);
  // An End or Error token stays current, so taking it again gives the same token and nothing is
  // read past it.
  current_ = token.kind == TokenKind::End || token.kind == TokenKind::Error ? token : stream_.next(substituting_);
  return token;
}

// A syntax error: reported unless the token is an error that was reported
// already; an Error token reports its own message.
bool StatementParser::fail(const Token& at, std::string message) {
  if (at.kind == TokenKind::Error) {
    message = at.message;
  }
  if (!message.empty()) {
    report_(at.column, std::move(message), &at);
  }
  return false;
}

// Held back until the statement is read: a syntax error of the line is
// reported in place of any evaluation error.
void StatementParser::evaluationError(const Token& at, std::string message) {
  if (!operandFailed_ && !message.empty()) {
    pending_.push_back({at, std::move(message)});
  }
  operandFailed_ = true;
}

void StatementParser::reportPending() {
  for (PendingError& error : pending_) {
    const LineReporter& report = error.warning ? evaluation_->warn : report_;
    if (report) report(error.at.column, std::move(error.message), &error.at);
  }
  pending_.clear();
}

// One operator on one reading; an error is reported for the reading that
// is taken.
void StatementParser::apply(BinaryOperator op, const Token& symbol, Reading& left, const Reading& right, bool taken) {
  // An unknown side makes the result unknown without a further message. The reading that is not
  // taken fails silently, and differs() then no longer compares it.
  if (!left.known || !right.known) {
    left.known = false;
  } else if (auto error = applyBinary(op, left.number, right.number, left.number)) {
    if (taken) evaluationError(symbol, std::move(*error));
    left.known = false;
  }
}

void StatementParser::combine(BinaryOperator op, const Token& symbol, Value& left, const Value& right) {
  apply(op, symbol, left.c, right.c, !evaluation_->hillArithmetic);
  apply(op, symbol, left.hills, right.hills, evaluation_->hillArithmetic);
  if (!left.parted) left.parted = right.parted;
}

// The value of a whole expression in the reading that is taken; a warning
// is held back where C's reading is taken and the hills' differs.
std::optional<std::int64_t> StatementParser::finish(const Value& value) {
  if (!evaluation_->hillArithmetic && value.differs() && value.parted) {
    pending_.push_back({*value.parted,
                        "the hills' reading gives " + std::to_string(value.hills.number) + ", not " +
                            std::to_string(value.c.number) +
                            " (their assembler subtracts the whole rest of a sum after a '-' before a product; " +
                            (evaluation_->rowReadsHills
                                 ? "so does this hill's own reading, the default that --c-arithmetic turns off)"
                                 : "--hill-arithmetic reads as it does)"),
                        true});
  }
  const Reading& reading = evaluation_->hillArithmetic ? value.hills : value.c;
  return reading.known ? std::optional(reading.number) : std::nullopt;
}

Head StatementParser::parseHead() {
  Head head;
  if (peek().kind == TokenKind::End) {
    return head;
  }
  head.kind = StatementKind::LabelsOnly;
  head.broken = !parseLabels(head) || (peek().kind != TokenKind::End && !parseOperation(head));
  return head;
}

// True when the word where a label would stand is an EQU name whose text
// starts with an opcode, and the line defines no names with EQU: the word
// stands for its text, so that "HOP&i 0" with "HOP01 EQU jmp" is "jmp 0".
// (Not a pseudo-op: the first pass finds FOR, ROF and END before all names
// are known.)
bool StatementParser::opcodeText() {
  const EquDefinition* equ = stream_.equNamed(peek());
  if (!equ || equ->lines > 1) {
    return false;
  }
  Lexer text(equ->text);
  const Token first = text.next();
  if (first.kind != TokenKind::Identifier || !instruction_set::opcodeNamed(first.text)) {
    return false;
  }
  // Looks past the names of the line, as far as a line of names is likely.
  constexpr int kNamesLookedAt = 64;
  for (int ahead = 1; ahead <= kNamesLookedAt; ++ahead) {
    const Token token = stream_.peekPlain(ahead);
    if (token.kind == TokenKind::Identifier && lookUp(kPseudoOps, token.text) == StatementKind::Equ) {
      return false;
    }
    if (token.kind != TokenKind::Identifier && !token.is(':') && !token.is('&')) {
      break;
    }
  }
  return true;
}

// Labels: words with an optional ':'. An opcode name is a label too when a
// ':' follows it, or another opcode with operands ("ret add 1, 2"); when the
// other opcode name ends the line or an expression goes on after it, it is
// an operand ("JMP ret", "JMP ret+1").
bool StatementParser::parseLabels(Head& head) {
  while (peek().kind == TokenKind::Identifier) {
    if (opcodeText()) {
      current_ = stream_.substitute(std::move(current_));
      continue;
    }
    const bool reserved = isReservedWord(peek().text);
    if (reserved) {
      const Token after = stream_.peekPlain();
      const Token then = stream_.peekPlain(2);
      const bool operandFollows = then.kind != TokenKind::End && !then.is(',') &&
                                  !(then.kind == TokenKind::Symbol && isBinaryOperator(then.text));
      // EQU before an opcode is its text ("jump EQU jmp 0"), no label.
      const bool equ = lookUp(kPseudoOps, peek().text) == StatementKind::Equ;
      const bool opcodeFollows =
          !equ && after.kind == TokenKind::Identifier && isReservedWord(after.text) && operandFollows;
      if (!after.is(':') && !opcodeFollows) {
        break;
      }
    }
    const Token name = take();
    bool colon = false;
    if (peek().is(':')) {
      take();
      colon = true;
    } else if (!reserved && peek().kind != TokenKind::End && peek().kind != TokenKind::Identifier) {
      // Operands follow, so this word stands where the opcode belongs.
      head.kind = StatementKind::Instruction;
      head.column = name.column;
      return fail(peek().kind == TokenKind::Error ? peek() : name,
                  "unknown opcode " + quote(name.text) + didYouMean(closestReservedWord(name.text)));
    }
    head.labels.push_back({name.text, name.column, colon});
  }
  return true;
}

bool StatementParser::parseOperation(Head& head) {
  const Token word = peek();
  head.kind = StatementKind::Instruction;
  head.column = word.column;
  if (word.kind != TokenKind::Identifier) {
    return fail(word, "expected an opcode, found " + describe(word));
  }
  take();
  head.word = word.text;
  if (const auto pseudo = lookUp(kPseudoOps, word.text)) {
    head.kind = *pseudo;
    if (peek().is('.')) {
      return fail(peek(), std::string(pseudoOpName(*pseudo)) + " takes no modifier");
    }
    return true;
  }
  head.opcode = *instruction_set::opcodeNamed(word.text);
  if (peek().is('.')) {
    const Token dot = take();
    head.modifierColumn = dot.column;
    if (peek().kind != TokenKind::Identifier) {
      return fail(peek(), "expected a modifier after '.', found " + describe(peek()));
    }
    const Token name = take();
    head.modifier = instruction_set::modifierNamed(name.text);
    if (!head.modifier) {
      std::string written = ".";
      written += name.text;
      return fail(dot, "unknown modifier " + quote(written));
    }
  }
  return true;
}

bool StatementParser::parseOperands(const Evaluation& evaluation, std::vector<Operand>& operands) {
  evaluation_ = &evaluation;
  substituting_ = true;
  // The token after the head was read ahead with substitution off. Without this step an EQU name
  // that starts the first operand would stay unreplaced.
  current_ = stream_.substitute(std::move(current_));
  if (peek().kind == TokenKind::End) {
    return true;
  }
  while (true) {
    if (peek().is(',')) {
      return fail(peek(), "missing operand before ','");
    }
    if (!parseOperand(operands)) {
      return false;
    }
    if (peek().kind == TokenKind::End) {
      // Reached only when the whole line was read; the returns after a syntax error leave the held
      // errors unreported.
      reportPending();
      return true;
    }
    if (!peek().is(',')) {
      return fail(peek(), "expected ',' or the end of the line, found " + describe(peek()));
    }
    take();
    if (peek().kind == TokenKind::End) {
      return fail(peek(), "missing operand after ','");
    }
    // Tested once a comma has been taken and more text follows, so "1, 2, 3" fails at the 3. The
    // count includes whatever the caller's vector held on entry.
    if (operands.size() == 2) {
      return fail(peek(), "extra operand: an instruction has at most two");
    }
  }
}

bool StatementParser::parseOperand(std::vector<Operand>& operands) {
  Operand operand;
  operand.column = peek().column;
  // Each operand starts afresh, so an error in the first does not silence one in the second.
  operandFailed_ = false;
  if (const auto mode = modeOf(peek())) {
    take();
    operand.mode = *mode;
    operand.modeGiven = true;
    if (modeOf(peek())) {
      return fail(peek(), "more than one addressing mode");
    }
  } else if (peek().kind == TokenKind::Symbol && !startsExpression(peek())) {
    return fail(peek(), "unknown addressing mode " + quote(peek().text));
  }
  Value value;
  if (!parseBinary(0, 0, value)) {
    return false;
  }
  operand.value = finish(value);
  operands.push_back(operand);
  return true;
}

bool StatementParser::parseExpression(const Evaluation& evaluation, std::optional<std::int64_t>& value,
                                      int& column) {
  evaluation_ = &evaluation;
  substituting_ = true;
  current_ = stream_.substitute(std::move(current_));
  column = peek().column;
  operandFailed_ = false;
  Value result;
  if (!parseBinary(0, 0, result)) {
    return false;
  }
  if (peek().kind != TokenKind::End) {
    return fail(peek(), "expected the end of the line, found " + describe(peek()));
  }
  value = finish(result);
  reportPending();
  return true;
}

// One level of binary operators, left to right; level kPrecedenceLevels is
// that of the unary operators.
bool StatementParser::parseBinary(int level, int depth, Value& out) {
  if (level == kPrecedenceLevels) {
    return parseUnary(depth, out);
  }
  if (level == kSumLevel) {
    return parseSum(depth, out);
  }
  // The right side is read one level tighter, so operators of one level group from the left:
  // "100/5/2" is 20/2, or 10. An operator of another level ends the loop and is left to the
  // caller.
  if (!parseBinary(level + 1, depth, out)) {
    return false;
  }
  const bool products = level == kSumLevel + 1;
  // Only an operator read at this level makes a product, so a lone number or "(2*3)" is none, and
  // a '-' before it makes no sum wait in parseSum.
  if (products) out.product = false;
  while (peek().kind == TokenKind::Symbol) {
    const auto op = binaryOperator(peek().text, level);
    if (!op) {
      break;
    }
    const Token symbol = take();
    Value right;
    if (!parseBinary(level + 1, depth, right)) {
      return false;
    }
    combine(*op, symbol, out, right);
    if (products) out.product = true;
  }
  return true;
}

// A sum, in both readings. In the hills' reading a '-' before a product
// subtracts all that follows in the sum: the sum so far waits, with that
// '-', until the rest is added up.
bool StatementParser::parseSum(int depth, Value& out) {
  if (!parseBinary(kSumLevel + 1, depth, out)) {
    return false;
  }
  struct Waiting {
    Reading sum;
    Token minus;
  };
  std::vector<Waiting> waiting;
  while (peek().kind == TokenKind::Symbol) {
    const auto op = binaryOperator(peek().text, kSumLevel);
    if (!op) {
      break;
    }
    const Token symbol = take();
    Value right;
    if (!parseBinary(kSumLevel + 1, depth, right)) {
      return false;
    }
    apply(*op, symbol, out.c, right.c, !evaluation_->hillArithmetic);
    // C's reading has subtracted already; the hills' puts its sum aside and starts anew from the
    // product. In "10-2*3+4" C goes 10, 4, 8, while the hills' reading leaves 10 waiting, adds 6
    // and 4, and ends with 10-10, or 0.
    if (*op == BinaryOperator::Subtract && right.product) {
      waiting.push_back({out.hills, symbol});
      out.hills = right.hills;
    } else {
      apply(*op, symbol, out.hills, right.hills, evaluation_->hillArithmetic);
    }
    if (!out.parted) out.parted = right.parted;
  }
  const bool partedHere = !waiting.empty();
  std::optional<Token> firstMinus = partedHere ? std::optional(waiting.front().minus) : std::nullopt;
  // The waiting sums are settled from the last to the first. "20-2*3-4*1+5" leaves 20 and 6
  // waiting with 9 added up: 6-9 is -3, and 20-(-3) is 23, where C gives 15.
  while (!waiting.empty()) {
    Waiting& before = waiting.back();
    apply(BinaryOperator::Subtract, before.minus, before.sum, out.hills, evaluation_->hillArithmetic);
    out.hills = before.sum;
    waiting.pop_back();
  }
  // A waiting sum alone is no parting: "10-2*3" has one, yet both readings give 4. A parting
  // inside an earlier term keeps its place.
  if (partedHere && !out.parted && out.differs()) {
    out.parted = std::move(firstMinus);
  }
  out.product = false;
  return true;
}

// unary := ('-' | '+' | '!') unary | number | name | name '=' expression | '(' expression ')'
bool StatementParser::parseUnary(int depth, Value& out) {
  const Token token = peek();
  const bool nests = token.is('-') || token.is('+') || token.is('!') || token.is('(');
  if (nests && depth >= kMaxNesting) {
    return fail(token, "expression nested more than " + std::to_string(kMaxNesting) + " levels deep");
  }
  if (token.is('-') || token.is('+') || token.is('!')) {
    take();
    if (!parseUnary(depth + 1, out)) return false;
    if (token.is('+')) return true;
    for (const bool hills : {false, true}) {
      Reading& reading = hills ? out.hills : out.c;
      if (!reading.known) continue;
      if (token.is('!')) {
        reading.number = logicalNot(reading.number);
      } else if (auto error = negate(reading.number, reading.number)) {
        if (hills == evaluation_->hillArithmetic) evaluationError(token, std::move(*error));
        reading.known = false;
      }
    }
    return true;
  }
  if (token.is('(')) {
    take();
    if (!parseBinary(0, depth + 1, out)) return false;
    if (!peek().is(')')) {
      const Token at = blamingText(peek());
      return fail(at, "expected ')', found " + describe(at));
    }
    take();
    return true;
  }
  if (token.kind == TokenKind::Number) {
    take();
    out = Value(token.value);
    return true;
  }
  if (token.kind == TokenKind::Identifier) {
    return parseName(depth, out);
  }
  const Token at = blamingText(token);
  return fail(at, "expected an expression, found " + describe(at));
}

// A name's value, or an assignment to a variable, which gives the value it
// assigns.
bool StatementParser::parseName(int depth, Value& out) {
  const Token name = take();
  // "==" is a token of its own, so "a==1" is not an assignment. The right side starts at the
  // loosest level and takes all it can: "2*a=3+4" assigns 7 to a and gives 14.
  if (peek().is('=')) {
    if (depth >= kMaxNesting) {
      return fail(peek(), "expression nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }
    take();
    if (!parseBinary(0, depth + 1, out)) return false;
    // With no value in the taken reading, assign is not called, and the operand counts as failed.
    if (!taken(out).known) {
      operandFailed_ = true;
      return true;
    }
    const std::int64_t value = taken(out).number;
    // assign is given a number for both readings, so the one that is not taken borrows the taken
    // number when its own is unknown.
    const std::int64_t c = out.c.known ? out.c.number : value;
    const std::int64_t hills = out.hills.known ? out.hills.number : value;
    if (auto error = evaluation_->assign(name.text, c, hills)) {
      evaluationError(name, std::move(error->message));
      out = Value();
      out.c.known = out.hills.known = false;
    }
    return true;
  }
  NameValue named = evaluation_->resolve(name.text);
  if (named.error) {
    // An error reported elsewhere is not repeated, but it fails the operand all the same, and the
    // unknown value keeps the operators around it quiet.
    if (!named.error->alreadyReported) {
      evaluationError(name, std::move(named.error->message));
    }
    operandFailed_ = true;
    out = Value();
    out.c.known = out.hills.known = false;
    return true;
  }
  out = Value(named.value);
  // A name may carry a separate value for the hills' reading. If the two differ, the readings part
  // at the name itself, and a warning points there.
  if (named.hills) {
    out.hills.number = *named.hills;
    if (out.differs()) out.parted = name;
  }
  return true;
}
