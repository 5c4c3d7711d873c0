#pragma once

// The dispatch codes of the words a core has been given: the bits of a word
// from the B-mode up (opcode, modifier, both modes), which pick the battle
// loop's handler. A core notes the code of every word it loads or sets; no
// step writes a word of another code (docs/engine.md), so these are all the
// codes a battle can meet, and each form of the loop fills its table for
// them alone, when it runs after a code was added.

#include <array>
#include <cstddef>
#include <cstdint>

#include "loop_layout.h"

class DispatchCodes {
 public:
  static constexpr std::size_t kWords = loop_layout::kCodes / 64;

  // Notes the code of a word whose upper half, as the core stores it, is
  // `high`.
  void note(std::uint32_t high) {
    const std::uint32_t code = high >> layout::kBModeShift;
    std::uint64_t& bits = seen_[code / 64];
    const std::uint64_t bit = std::uint64_t{1} << (code % 64);
    if ((bits & bit) == 0) {
      bits |= bit;
      added_.fill(true);
    }
  }

  // One bit per code, kWords words of them.
  const std::uint64_t* seen() const { return seen_.data(); }
  // One flag per form of the loop: its table lacks a code seen.
  bool* added() { return added_.data(); }

 private:
  std::array<std::uint64_t, kWords> seen_{};
  std::array<bool, loop_layout::kFormTables> added_{true, true, true};
};
