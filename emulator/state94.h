#pragma once

// The State and the Queue of execution94.h's plain step for Core94's words,
// its rings and a program's P-space.

#include <cassert>
#include <cstdint>
#include <cstring>

#include "core.h"
#include "core94.h"
#include "execution.h"
#include "modular.h"
#include "step_state.h"

namespace execution94 {

// Core94 loads every field reduced, and execution keeps them so: every sum
// that a step reduces is a sum of two residues.
template <class Recorder = NoRecorder>
using State = StepState<ValueRange::Residues, false, Recorder>;

struct RingQueue {
  ProcessRing* ring;
  STEP_INLINE void push(std::uint32_t address) const { ring->push(address); }
  STEP_INLINE void pushUnlessFull(std::uint32_t address) const { ring->push(address); }
  STEP_INLINE bool empty() const { return ring->empty(); }
};

}  // namespace execution94
