#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoded_instruction.h"
#include "diagnostic.h"
#include "hill_settings.h"
#include "instruction.h"
#include "rules.h"

struct LabelEntry {
  std::string name;
  std::uint32_t instruction = 0;  // counting from 0
};

// A name given a value from outside the source, as by "-D NAME=VALUE".
struct Definition {
  std::string name;
  std::int64_t value = 0;
};

struct AssemblyOptions {
  std::uint32_t coreSize = rules::kDefaultCoreSize;  // 1 to rules::kLargestCoreSize; CORESIZE
  // The settings that give the other predefined names their values (their
  // own core size is not used: a hill's core size goes into coreSize).
  HillSettings settings = hills::kZunak;
  // Values for predefined names (CURLINE excepted) and names of their own;
  // a later definition of a name replaces an earlier one.
  std::vector<Definition> definitions;
  // True to read sums as the assembler of the public hills read them (see
  // kSumLevel in expression.h); C's reading, with a warning wherever theirs
  // gives another value, when false.
  bool hillArithmetic = false;
};

// Where a program first uses something that only the '94 rules run.
struct Needs94 {
  int line = 0;
  int column = 0;
  std::string what;  // e.g. "the opcode SNE", "the mode '*'", "PIN"
};

struct Assembly {
  // Every instruction of the program, decoded.
  std::vector<DecodedInstruction> instructions;
  // The same as object file words; empty when the program needs the '94
  // rules, which object files do not hold.
  std::vector<Instruction> words;
  // Set when the program needs the '94 rules: an opcode after RET, a mode
  // '*', '{' or '}', or a PIN.
  std::optional<Needs94> needs94;
  // Where a program first uses RET, which only Zunak runs.
  std::optional<Needs94> onlyZunak;
  // The P-space identifier that PIN gives; nothing without a PIN.
  std::optional<std::int64_t> pin;
  // The instruction that the program starts with, counting from 0, as ORG or
  // END names it; 0 when neither does.
  std::uint32_t start = 0;
  // Where the start was named (the operand of ORG or END); 0 when it was not.
  int startLine = 0;
  int startColumn = 0;
  // The texts of the ";name" and ";author" lines; empty when there is none.
  std::string name;
  std::string author;
  // The labels that name an instruction: in instruction order, and in source
  // order for several labels of one instruction.
  std::vector<LabelEntry> labels;
  // Every error and warning, by line and column.
  std::vector<Diagnostic> diagnostics;

  bool succeeded() const;
};

// Assembles RedCode source. The words, labels and start are meaningful only
// when it succeeded. Never prints; every problem is a diagnostic.
Assembly assemble(std::string_view source, const AssemblyOptions& options);

// The same, with the '88 settings for a core of `coreSize` words and no
// definitions.
Assembly assemble(std::string_view source, std::uint32_t coreSize);
