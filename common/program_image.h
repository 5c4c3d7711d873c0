#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "instruction.h"
#include "rules.h"

// An object program held in memory: the first kCapacity records of its file.
struct ProgramImage {
  static constexpr std::int32_t kCapacity = static_cast<std::int32_t>(rules::kProgramCapacity);

  std::array<Instruction, kCapacity> words{};
  std::int32_t count = 0;

  // The words the image holds.
  std::span<const Instruction> program() const { return {words.data(), static_cast<std::size_t>(count)}; }
};
