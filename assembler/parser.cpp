#include "parser.h"

#include <array>
#include <cctype>
#include <string>
#include <utility>

#include "mnemonics.h"

namespace {

constexpr std::array<std::pair<std::string_view, StatementKind>, 3> kPseudoOps{{
    {"EQU", StatementKind::Equ}, {"ORG", StatementKind::Org}, {"END", StatementKind::End},
}};

// Parentheses and unary signs nest at most this deep, so that parsing, which
// recurses on them, has a bounded depth whatever the input.
constexpr int kMaxNesting = 256;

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
  if (token.kind != TokenKind::Symbol) return std::nullopt;
  return mnemonics::modeWithSymbol(token.text[0]);
}

bool isSymbol(const Token& token, char c) { return token.kind == TokenKind::Symbol && token.text[0] == c; }

std::string describe(const Token& token) {
  return token.kind == TokenKind::End ? "the end of the line" : quote(token.text);
}

std::string_view pseudoOpName(StatementKind kind) {
  for (const auto& [name, k] : kPseudoOps) {
    if (k == kind) return name;
  }
  return "";
}

// Parses one line; the first error stops it.
class LineParser {
 public:
  LineParser(const std::vector<Token>& tokens, int line, std::vector<Diagnostic>& diagnostics)
      : tokens_(tokens), diagnostics_(diagnostics) {
    statement_.line = line;
  }

  Statement parse() {
    const bool complete = parseLabels() && (peek().kind == TokenKind::End || (parseOperation() && parseOperands()));
    if (complete) {
      checkPseudoOperands();
    }
    return std::move(statement_);
  }

 private:
  const Token& peek() const { return tokens_[position_]; }
  const Token& take() {
    const Token& token = tokens_[position_];
    if (token.kind != TokenKind::End) ++position_;
    return token;
  }

  bool fail(int column, std::string message) {
    statement_.broken = true;
    diagnostics_.push_back({Diagnostic::Severity::Error, statement_.line, column, std::move(message)});
    return false;
  }

  static bool isReserved(std::string_view word) {
    return mnemonics::opcodeNamed(word) || lookUp(kPseudoOps, word);
  }

  // Labels: identifiers that are not opcodes, each with an optional ':'.
  bool parseLabels() {
    while (peek().kind == TokenKind::Identifier && !isReserved(peek().text)) {
      const Token& name = take();
      if (isSymbol(peek(), ':')) {
        take();
      } else if (peek().kind != TokenKind::End && peek().kind != TokenKind::Identifier) {
        // Operands follow, so this word stands where the opcode belongs.
        statement_.kind = StatementKind::Instruction;
        statement_.column = name.column;
        return fail(name.column, "unknown opcode " + quote(name.text));
      }
      statement_.labels.push_back({name.text, name.column});
    }
    return true;
  }

  bool parseOperation() {
    const Token& word = peek();
    statement_.kind = StatementKind::Instruction;
    statement_.column = word.column;
    if (word.kind != TokenKind::Identifier) {
      return fail(word.column, "expected an opcode, found " + describe(word));
    }
    take();
    if (const auto pseudo = lookUp(kPseudoOps, word.text)) {
      statement_.kind = *pseudo;
      if (isSymbol(peek(), '.')) {
        return fail(peek().column, std::string(pseudoOpName(*pseudo)) + " takes no modifier");
      }
      return true;
    }
    statement_.opcode = *mnemonics::opcodeNamed(word.text);
    if (isSymbol(peek(), '.')) {
      const Token& dot = take();
      if (peek().kind != TokenKind::Identifier) {
        return fail(peek().column, "expected a modifier after '.', found " + describe(peek()));
      }
      const Token& name = take();
      statement_.modifier = mnemonics::modifierNamed(name.text);
      if (!statement_.modifier) {
        const std::string_view written(dot.text.data(), static_cast<std::size_t>(name.text.end() - dot.text.begin()));
        return fail(dot.column, "unknown modifier " + quote(written));
      }
    }
    return true;
  }

  bool parseOperands() {
    if (peek().kind == TokenKind::End) {
      return true;
    }
    while (true) {
      if (isSymbol(peek(), ',')) {
        return fail(peek().column, "missing operand before ','");
      }
      if (!parseOperand()) {
        return false;
      }
      if (peek().kind == TokenKind::End) {
        return true;
      }
      if (!isSymbol(peek(), ',')) {
        return fail(peek().column, "expected ',' or the end of the line, found " + describe(peek()));
      }
      take();
      if (peek().kind == TokenKind::End) {
        return fail(peek().column, "missing operand after ','");
      }
      if (statement_.operands.size() == 2) {
        return fail(peek().column, "extra operand: an instruction has at most two");
      }
    }
  }

  bool parseOperand() {
    Operand operand;
    operand.column = peek().column;
    if (const auto mode = modeOf(peek())) {
      take();
      operand.mode = *mode;
      operand.modeGiven = true;
      if (modeOf(peek())) {
        return fail(peek().column, "more than one addressing mode");
      }
    } else if (peek().kind == TokenKind::Symbol && !startsExpression(peek())) {
      return fail(peek().column, "unknown addressing mode " + quote(peek().text));
    }
    if (!parseSum(operand.value, 0)) {
      return false;
    }
    statement_.operands.push_back(std::move(operand));
    return true;
  }

  // Symbols that start or close an expression, or separate operands: where
  // one of them stands, "expected an expression" says more than "unknown
  // addressing mode".
  static bool startsExpression(const Token& token) {
    const char c = token.text[0];
    return c == '(' || c == ')' || c == '+' || c == '-' || c == ',' || c == '.' || c == ':';
  }

  static bool takeOperator(const Token& token, std::string_view operators) {
    return token.kind == TokenKind::Symbol && operators.find(token.text[0]) != std::string_view::npos;
  }

  static ExpressionItem::Kind binaryKind(char c) {
    switch (c) {
      case '+': return ExpressionItem::Kind::Add;
      case '-': return ExpressionItem::Kind::Subtract;
      case '*': return ExpressionItem::Kind::Multiply;
      case '/': return ExpressionItem::Kind::Divide;
      default: return ExpressionItem::Kind::Remainder;
    }
  }

  // sum := product (('+' | '-') product)*
  bool parseSum(Expression& out, int depth) {
    if (!parseProduct(out, depth)) return false;
    while (takeOperator(peek(), "+-")) {
      const Token& op = take();
      if (!parseProduct(out, depth)) return false;
      out.push_back({binaryKind(op.text[0]), 0, {}, op.column});
    }
    return true;
  }

  // product := unary (('*' | '/' | '%') unary)*
  bool parseProduct(Expression& out, int depth) {
    if (!parseUnary(out, depth)) return false;
    while (takeOperator(peek(), "*/%")) {
      const Token& op = take();
      if (!parseUnary(out, depth)) return false;
      out.push_back({binaryKind(op.text[0]), 0, {}, op.column});
    }
    return true;
  }

  // unary := ('-' | '+') unary | number | name | '(' sum ')'
  bool parseUnary(Expression& out, int depth) {
    const Token& token = peek();
    if (takeOperator(token, "+-(") && depth >= kMaxNesting) {
      return fail(token.column, "expression nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }
    if (takeOperator(token, "+-")) {
      take();
      if (!parseUnary(out, depth + 1)) return false;
      if (token.text[0] == '-') {
        out.push_back({ExpressionItem::Kind::Negate, 0, {}, token.column});
      }
      return true;
    }
    if (isSymbol(token, '(')) {
      take();
      if (!parseSum(out, depth + 1)) return false;
      if (!isSymbol(peek(), ')')) {
        return fail(peek().column, "expected ')', found " + describe(peek()));
      }
      take();
      return true;
    }
    if (token.kind == TokenKind::Number) {
      take();
      out.push_back({ExpressionItem::Kind::Number, token.value, {}, token.column});
      return true;
    }
    if (token.kind == TokenKind::Identifier) {
      take();
      out.push_back({ExpressionItem::Kind::Name, 0, token.text, token.column});
      return true;
    }
    return fail(token.column, "expected an expression, found " + describe(token));
  }

  // EQU, ORG and END take plain expressions, a fixed number of them, and
  // EQU exactly one name.
  void checkPseudoOperands() {
    const StatementKind kind = statement_.kind;
    if (kind != StatementKind::Equ && kind != StatementKind::Org && kind != StatementKind::End) {
      return;
    }
    const std::string name(pseudoOpName(kind));
    if (kind == StatementKind::Equ) {
      if (statement_.labels.empty()) {
        fail(statement_.column, "EQU needs a name before it");
        return;
      }
      if (statement_.labels.size() > 1) {
        fail(statement_.labels[1].column, "EQU defines one name, not several");
        return;
      }
    }
    const std::size_t most = 1;
    const std::size_t least = kind == StatementKind::End ? 0 : 1;
    const auto& operands = statement_.operands;
    if (operands.size() < least) {
      fail(peek().column, "missing operand: " + name + " needs " +
                              (kind == StatementKind::Equ ? "an expression" : "the start instruction"));
    } else if (operands.size() > most) {
      fail(operands[most].column, "extra operand: " + name + " takes one");
    } else if (!operands.empty() && operands[0].modeGiven) {
      fail(operands[0].column, name + " takes no addressing mode");
    }
  }

  const std::vector<Token>& tokens_;
  std::vector<Diagnostic>& diagnostics_;
  std::size_t position_ = 0;
  Statement statement_;
};

}  // namespace

Statement parseStatement(const std::vector<Token>& tokens, int line, std::vector<Diagnostic>& diagnostics) {
  return LineParser(tokens, line, diagnostics).parse();
}
