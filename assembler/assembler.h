#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "instruction.h"
#include "rules.h"

struct LabelEntry {
  std::string name;
  std::uint32_t instruction = 0;  // counting from 0
};

struct Assembly {
  std::vector<Instruction> words;
  // The labels that name an instruction: in instruction order, and in source
  // order for several labels of one instruction.
  std::vector<LabelEntry> labels;
  // Every error and warning, by line and column.
  std::vector<Diagnostic> diagnostics;

  bool succeeded() const;
};

// Assembles RedCode source for a core of `coreSize` words (1 to
// rules::kLargestCoreSize). The words and labels are meaningful only when it succeeded.
Assembly assemble(std::string_view source, std::uint32_t coreSize);
