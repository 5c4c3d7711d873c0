#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "expression.h"
#include "instruction.h"
#include "lexer.h"

struct LabelDefinition {
  std::string_view name;
  int column = 0;
};

struct Operand {
  AddressMode mode = AddressMode::Direct;
  bool modeGiven = false;
  int column = 0;  // where the operand starts, mode included
  Expression value;
};

enum class StatementKind {
  LabelsOnly,   // labels on a line of their own name the next instruction
  Instruction,
  Equ,          // name EQU expression
  Org,          // ORG start
  End,          // END [start]: nothing after it is read
};

// One source line. `broken` marks a line that had an error: what could be
// read of it (its labels, its kind) still counts, so that one mistake does
// not cause further errors elsewhere, but it produces nothing.
struct Statement {
  StatementKind kind = StatementKind::LabelsOnly;
  bool broken = false;
  int line = 0;
  std::vector<LabelDefinition> labels;
  int column = 0;  // of the opcode or pseudo-op
  Opcode opcode = Opcode::DAT;
  std::optional<Modifier> modifier;
  std::vector<Operand> operands;
};

// Parses the tokens of one line (ending in an End token). Errors go to
// `diagnostics`; only the first error of a line is reported.
Statement parseStatement(const std::vector<Token>& tokens, int line, std::vector<Diagnostic>& diagnostics);
