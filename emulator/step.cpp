// Core::step, the plain form of a step, and Core::runBattle with the plain
// turns for the battles that the faster loop of dispatch_loop.h does not
// take. What a step does is stated once, in execution.h; here it runs on the
// Core's own process queue rings, decoding each word's kind as it comes.

#include <cassert>
#include <cstring>

#include "core.h"
#include "execution.h"

namespace {

// The recorder of a step that nobody records: it compiles to nothing.
struct NoRecorder {
  STEP_INLINE void noteWrite(std::uint32_t) const {}
};

// The recorder of Core::step with a StepRecord: notes every address written.
struct StepRecorder {
  StepRecord* record;
  STEP_INLINE void noteWrite(std::uint32_t address) const { record->addWrite(address); }
};

// The core as a plain step sees it (the State of execution.h). Its fields
// may hold any 25-bit value, so sums are reduced in the general form. In a
// core that tracks its writes (Core::tracksWrites) every write also marks
// the chunk of the word, so that Core::clear finds it.
template <bool kTracksWrites, class Recorder = NoRecorder>
struct PlainState {
  Instruction* words;
  std::uint32_t size;
  std::uint8_t* writtenChunks;
  std::int32_t* returnValue;
  bool* returned;
  [[no_unique_address]] Recorder recorder{};

  STEP_INLINE std::uint64_t read(std::uint32_t address) const {
    assert(address < size);
    std::uint64_t w;
    std::memcpy(&w, &words[address], sizeof w);
    return w;
  }
  STEP_INLINE void write(std::uint32_t address, std::uint64_t w) {
    assert(address < size);
    if constexpr (kTracksWrites) {
      writtenChunks[address >> Core::kChunkShift] = 1;
    }
    recorder.noteWrite(address);
    std::memcpy(static_cast<void*>(&words[address]), &w, sizeof w);
  }
  STEP_INLINE std::uint32_t reduce(std::uint32_t x) const { return ::reduce<ValueRange::Any>(x, size); }
  STEP_INLINE void returns(std::int32_t value) {
    *returnValue = value;
    *returned = true;
  }
};

// A program's process queue ring as the Queue of execution.h. A push onto a
// full ring is dropped.
struct RingQueue {
  QueueRing* ring;
  std::uint32_t modulus;

  STEP_INLINE void push(std::uint32_t address) const { ring->push(address, modulus); }
  STEP_INLINE void pushUnlessFull(std::uint32_t address) const { ring->push(address, modulus); }
  STEP_INLINE void dropAll() const { ring->reset(); }
  STEP_INLINE bool empty() const { return ring->empty(); }
};

// One whole step of the program whose ring is `ring`, which holds an entry.
// Returns its pc.
template <class State>
STEP_INLINE std::uint32_t stepProgram(State s, QueueRing& ring) {
  const std::uint32_t pc = ring.take();
  const std::uint64_t w = s.read(pc);
  execution::execute(s, RingQueue{&ring, s.size}, execution::decodeKind(w), pc, w);
  return pc;
}

}  // namespace

void Core::step(int program) {
  assert(program == 0 || program == 1);
  QueueRing& ring = queue(program).ring();
  if (tracksWrites()) {
    stepProgram(PlainState<true>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_}, ring);
  } else {
    stepProgram(PlainState<false>{memory_, coreSize_, nullptr, &returnValue_, &returned_}, ring);
  }
}

void Core::step(int program, StepRecord& record) {
  assert(program == 0 || program == 1);
  QueueRing& ring = queue(program).ring();
  record.writeCount = 0;
  const StepRecorder recorder{&record};
  if (tracksWrites()) {
    record.pc = stepProgram(
        PlainState<true, StepRecorder>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_, recorder},
        ring);
  } else {
    record.pc = stepProgram(
        PlainState<false, StepRecorder>{memory_, coreSize_, nullptr, &returnValue_, &returned_, recorder}, ring);
  }
}

BattleResult Core::runBattle(int firstMover, int programCount, std::int32_t budget) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  returned_ = false;
  returnValue_ = 0;
  std::int32_t left = 0;
  if (programCount == 2 && fieldsInRange_ && !queues_[0].empty() && !queues_[1].empty()) {
    left = tracksWrites() ? runDispatched<true>(firstMover, budget) : runDispatched<false>(firstMover, budget);
  } else if (tracksWrites()) {
    const PlainState<true> s{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, [&](int program) { stepProgram(s, queue(program).ring()); });
  } else {
    const PlainState<false> s{memory_, coreSize_, nullptr, &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, [&](int program) { stepProgram(s, queue(program).ring()); });
  }
  return outcome(programCount, budget - left);
}

BattleResult Core::outcome(int programCount, std::int32_t executed) const {
  BattleResult result;
  for (int program = 0; program < programCount; ++program) {
    result.alive[static_cast<std::size_t>(program)] = !queue(program).empty();
  }
  result.returned = returned_;
  result.returnValue = returnValue_;
  result.executed = executed;
  return result;
}

void Core::stepInLoop(int program) {
  assert(program == 0 || program == 1);
  assert(fieldsInRange_ && !queue(program).empty());
  if (tracksWrites()) {
    runDispatched<true>(program, 1, true);
  } else {
    runDispatched<false>(program, 1, true);
  }
}
