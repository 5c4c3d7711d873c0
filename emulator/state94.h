#pragma once

// The State and the Queue of execution94.h for Core94's words, its rings and
// a program's P-space: one definition for the plain step and the battle
// loop.

#include <cassert>
#include <cstdint>
#include <cstring>

#include "core.h"
#include "core94.h"
#include "execution.h"
#include "modular.h"

namespace execution94 {

// Notes nothing: compiles away.
struct NoRecorder {
  STEP_INLINE void noteWrite(std::uint32_t) const {}
};
struct StepRecorder {
  StepRecord* record;
  STEP_INLINE void noteWrite(std::uint32_t address) const { record->addWrite(address); }
};

// Core94 loads every field reduced, and execution keeps them so: every sum
// that a step reduces is a sum of two residues.
template <class Recorder = NoRecorder>
struct State {
  Instruction* words;
  std::uint32_t size;
  PSpaceView pSpace;
  [[no_unique_address]] Recorder recorder{};

  STEP_INLINE std::uint64_t read(std::uint32_t address) const {
    assert(address < size);
    std::uint64_t w;
    std::memcpy(&w, &words[address], sizeof w);
    return w;
  }
  STEP_INLINE void write(std::uint32_t address, std::uint64_t w) {
    assert(address < size);
    recorder.noteWrite(address);
    std::memcpy(static_cast<void*>(&words[address]), &w, sizeof w);
  }
  STEP_INLINE std::uint32_t reduce(std::uint32_t x) const { return ::reduce<ValueRange::Residues>(x, size); }
  STEP_INLINE std::uint32_t loadP(std::uint32_t index) const { return pSpace.load(index); }
  STEP_INLINE void storeP(std::uint32_t index, std::uint32_t value) const { pSpace.store(index, value); }
};

struct RingQueue {
  ProcessRing94* ring;
  STEP_INLINE void push(std::uint32_t address) const { ring->push(address); }
  STEP_INLINE void pushUnlessFull(std::uint32_t address) const { ring->push(address); }
  STEP_INLINE bool empty() const { return ring->empty(); }
};

}  // namespace execution94
