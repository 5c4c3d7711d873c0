#pragma once

// The State that the execution headers' steps run on in the plain form of a
// step, for both rule sets: a core's words, its size and reduction, what a
// write also does (marking the written chunk of a huge core, noting the
// address for a recording), what a read also does (noting the address for a
// recording), where a RET's value goes, and the program's P-space. The battle loop has its own (battle_loop.h).

#include <cassert>
#include <cstdint>
#include <cstring>

#include "battle_counts.h"
#include "battle_result.h"
#include "instruction.h"
#include "loop_layout.h"
#include "modular.h"
#include "pspace_view.h"
#include "step_inline.h"

// The recorder of a step that nobody records: it compiles to nothing.
struct NoRecorder {
  STEP_INLINE void noteRead(std::uint32_t) const {}
  STEP_INLINE void noteWrite(std::uint32_t) const {}
};

// The recorder of a step with a StepRecord: notes every address read and
// every address written.
struct StepRecorder {
  StepRecord* record;
  STEP_INLINE void noteRead(std::uint32_t address) const { record->addRead(address); }
  STEP_INLINE void noteWrite(std::uint32_t address) const { record->addWrite(address); }
};

// The recorder of a counted step (battle_counts.h): marks every address
// written as written by the step's program, in its slot.
struct CountRecorder {
  std::uint8_t* marks;
  std::uint32_t size;
  std::uint8_t written;  // the bit of the program's slot
  STEP_INLINE void noteRead(std::uint32_t) const {}
  STEP_INLINE void noteWrite(std::uint32_t address) const { counting::mark(marks, size, address, written); }
};

// kRange bounds what a step reduces (modular.h): a core of Zunak's rules
// may hold any 25-bit field (Any); a core of the '94 rules loads every field
// reduced, and execution keeps them so (Residues). In a core that
// tracks its writes (Core::tracksWrites) every write also marks the chunk of
// the word, so that Core::clear finds it.
template <ValueRange kRange, bool kTracksWrites = false, class Recorder = NoRecorder>
struct StepState {
  Instruction* words;
  std::uint32_t size;
  std::uint8_t* writtenChunks = nullptr;
  std::int32_t* returnValue = nullptr;
  bool* returned = nullptr;
  PSpaceView pSpace{};
  [[no_unique_address]] Recorder recorder{};

  STEP_INLINE std::uint64_t read(std::uint32_t address) const {
    assert(address < size);
    recorder.noteRead(address);
    std::uint64_t w;
    std::memcpy(&w, &words[address], sizeof w);
    return w;
  }
  STEP_INLINE void write(std::uint32_t address, std::uint64_t w) {
    assert(address < size);
    if constexpr (kTracksWrites) {
      writtenChunks[address >> loop_layout::kWrittenChunkShift] = 1;
    }
    recorder.noteWrite(address);
    std::memcpy(static_cast<void*>(&words[address]), &w, sizeof w);
  }
  STEP_INLINE std::uint32_t reduce(std::uint32_t x) const { return ::reduce<kRange>(x, size); }
  STEP_INLINE void returns(std::int32_t value) {
    *returnValue = value;
    *returned = true;
  }
  STEP_INLINE std::uint32_t loadP(std::uint32_t index) const { return pSpace.load(index); }
  STEP_INLINE void storeP(std::uint32_t index, std::uint32_t value) const { pSpace.store(index, value); }
};
