#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "instruction.h"

inline constexpr std::uint32_t kDefaultCoreSize = 8000;
// Every residue of a larger core would not fit in a 25-bit field.
inline constexpr std::uint32_t kMaxCoreSize = layout::kFieldLimit;
// The viewer reads map file lines of up to 253 characters whole; a longer
// label would be split and put the rest of the map file out of step.
inline constexpr std::size_t kMaxLabelLength = 253;
// The emulator loads this many instructions of a program and drops the rest.
inline constexpr std::size_t kLoadedInstructions = 500;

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
// kMaxCoreSize). The words and labels are meaningful only when it succeeded.
Assembly assemble(std::string_view source, std::uint32_t coreSize);
