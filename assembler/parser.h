#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"
#include "decoded_instruction.h"
#include "suggestion.h"
#include "token_stream.h"

enum class StatementKind {
  Empty,        // blank or comment only
  LabelsOnly,   // labels on a line of their own name the next instruction
  Instruction,
  Equ,          // name EQU text
  Org,          // ORG start
  End,          // END [start]: nothing after it is read
  Pin,          // PIN identifier: the P-space that the program shares
  For,          // [counter] FOR count: repeats the lines up to its ROF
  Rof,          // ends the lines that a FOR repeats
};

struct LabelDefinition {
  std::string_view name;
  int column = 0;
  bool colon = false;  // written with a ':'
};

// The start of a statement: its labels, and its opcode or pseudo-op.
struct Head {
  StatementKind kind = StatementKind::Empty;
  bool broken = false;  // it had an error; what was read of it still counts
  std::vector<LabelDefinition> labels;
  int column = 0;  // of the opcode or pseudo-op
  std::string_view word;  // the opcode or pseudo-op as written
  Opcode opcode = Opcode::DAT;
  std::optional<Modifier> modifier;
  int modifierColumn = 0;  // of the '.' before the modifier
};

struct Operand {
  AddressMode mode = AddressMode::Direct;
  bool modeGiven = false;
  int column = 0;  // where the operand starts, mode included
  // Nothing when evaluating it gave an error.
  std::optional<std::int64_t> value;
};

// Where a message about the line goes: its column in the line, the text,
// and the token it is about, if any (which tells the EQU text it came from).
using LineReporter = std::function<void(int column, std::string message, const Token* at)>;

// What the expressions of a statement are evaluated with.
struct Evaluation {
  NameResolver resolve;
  VariableAssigner assign;
  // True to take the hills' reading of sums (see kSumLevel), false for C's.
  bool hillArithmetic = false;
  // True when the settings' row reads sums the hills' way by default, so
  // that C's reading was asked for (--c-arithmetic).
  bool rowReadsHills = false;
  // Where C's reading is taken and the hills' reading of an expression
  // gives another value; nothing for no warning.
  LineReporter warn;
};

// Reads one statement from a token stream: first the head, then the
// operands, whose expressions are evaluated as they are read, so that no
// expression is held in memory. The first syntax error ends the statement;
// an error in evaluating an operand is reported, and reading goes on, so
// that each operand gets its own first error.
class StatementParser {
 public:
  StatementParser(TokenStream& stream, LineReporter report);

  Head parseHead();
  // The operands after the head, at most two; false after a syntax error.
  bool parseOperands(const Evaluation& evaluation, std::vector<Operand>& operands);
  // One expression that makes up the rest of the text; false after a syntax
  // error. The value is nothing after an evaluation error.
  bool parseExpression(const Evaluation& evaluation, std::optional<std::int64_t>& value, int& column);

 private:
  struct Reading {
    std::int64_t number = 0;
    bool known = true;  // false after an evaluation error
  };
  // A value in C's reading and in the hills' reading.
  struct Value {
    Reading c;
    Reading hills;
    bool product = false;  // a term with * / or % at its top
    // Where the two readings first parted, when they did.
    std::optional<Token> parted;

    Value() = default;
    explicit Value(std::int64_t number) : c{number, true}, hills{number, true} {}
    bool differs() const { return c.known && hills.known && c.number != hills.number; }
  };

  const Token& peek() const { return current_; }
  Token take();
  bool fail(const Token& at, std::string message);
  void evaluationError(const Token& at, std::string message);
  void reportPending();
  Reading& taken(Value& value) const { return evaluation_->hillArithmetic ? value.hills : value.c; }
  void apply(BinaryOperator op, const Token& symbol, Reading& left, const Reading& right, bool taken);
  void combine(BinaryOperator op, const Token& symbol, Value& left, const Value& right);
  std::optional<std::int64_t> finish(const Value& value);

  bool opcodeText();
  bool parseLabels(Head& head);
  bool parseOperation(Head& head);
  bool parseOperand(std::vector<Operand>& operands);
  bool parseBinary(int level, int depth, Value& out);
  bool parseSum(int depth, Value& out);
  bool parseUnary(int depth, Value& out);
  bool parseName(int depth, Value& out);

  TokenStream& stream_;
  LineReporter report_;
  Token current_;
  bool substituting_ = false;
  bool operandFailed_ = false;  // an evaluation error was reported for this operand
  const Evaluation* evaluation_ = nullptr;
  struct PendingError {
    Token at;
    std::string message;
    bool warning = false;
  };
  std::vector<PendingError> pending_;
};

// The word that `text` names as an opcode or pseudo-op, in any case.
bool isReservedWord(std::string_view text);

// The opcode or pseudo-op that a misspelt word most likely meant.
ClosestName closestReservedWord(std::string_view text);
