#pragma once

// Rebuilds the core from a trace, step by step, with the program that last
// wrote each word and when: the state that the page and the picture show.

#include <cstdint>
#include <vector>

#include "instruction.h"
#include "trace.h"

class Replay {
 public:
  static constexpr std::uint8_t kNobody = 0xFF;

  // The core after loading, before the first step.
  explicit Replay(const Trace& trace);

  // Applies the next step's writes; false when every step is applied.
  bool advance();
  // Advances until `steps` steps are applied, or to the end.
  void advanceTo(std::size_t steps);

  std::size_t stepsDone() const { return stepsDone_; }
  const std::vector<Instruction>& core() const { return core_; }
  // The queue index of the program that last wrote each word (kNobody for a
  // word untouched since the core was cleared), and the number of steps that
  // had been applied when it did (0 for loading).
  const std::vector<std::uint8_t>& writer() const { return writer_; }
  const std::vector<std::uint32_t>& writtenAt() const { return writtenAt_; }

 private:
  const Trace& trace_;
  std::size_t stepsDone_ = 0;
  std::vector<Instruction> core_;
  std::vector<std::uint8_t> writer_;
  std::vector<std::uint32_t> writtenAt_;
};
