#pragma once

#include <array>
#include <cstdint>

#include "instruction.h"
#include "rules.h"

// Number of the next ProgramImage to be created; process-wide, starts at 0.
inline std::int32_t imageCounter = 0;

// An object program held in memory: the first kCapacity records of its file.
struct ProgramImage {
  static constexpr std::int32_t kCapacity = static_cast<std::int32_t>(rules::kProgramCapacity);

  // Takes the next image number and reseeds the C library's generator from
  // the current time, from which placement later draws its first value.
  ProgramImage();

  std::array<Instruction, kCapacity> words{};
  std::int32_t count = 0;
  std::int32_t number = 0;
};
