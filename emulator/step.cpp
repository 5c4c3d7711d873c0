// Core::step, the plain form of a step, and Core::runBattle with the plain
// turns for the battles that the faster loop of dispatch_loop.h does not
// take. What a step does is stated once, in execution.h; here it runs on the
// Core's own process queue rings, decoding each word's kind as it comes.

#include <cassert>
#include <cstring>

#include "core.h"
#include "execution.h"
#include "step_state.h"

namespace {

template <bool kTracksWrites, class Recorder = NoRecorder>
using PlainState = StepState<ValueRange::Any, kTracksWrites, Recorder>;

// A program's process queue ring as the Queue of execution.h. A push onto a
// full ring is dropped.
struct RingQueue {
  ProcessRing* ring;
  std::uint32_t modulus;

  STEP_INLINE void push(std::uint32_t address) const { ring->push(ProcessQueue::reduceForPush(address, modulus)); }
  STEP_INLINE void pushUnlessFull(std::uint32_t address) const {
    ring->push(ProcessQueue::reduceForPush(address, modulus));
  }
  STEP_INLINE void dropAll() const { ring->reset(); }
  STEP_INLINE bool empty() const { return ring->empty(); }
};

// One whole step of the program whose ring is `ring`, which holds an entry.
// Returns its pc.
template <class State>
STEP_INLINE std::uint32_t stepProgram(State s, ProcessRing& ring) {
  const std::uint32_t pc = ring.take();
  const std::uint64_t w = s.read(pc);
  execution::execute(s, RingQueue{&ring, s.size}, execution::decodeKind(w), pc, w);
  return pc;
}

}  // namespace

void Core::step(int program) {
  assert(program == 0 || program == 1);
  ProcessRing& ring = queue(program).ring();
  if (tracksWrites()) {
    stepProgram(PlainState<true>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_}, ring);
  } else {
    stepProgram(PlainState<false>{memory_, coreSize_, nullptr, &returnValue_, &returned_}, ring);
  }
}

void Core::step(int program, StepRecord& record) {
  assert(program == 0 || program == 1);
  ProcessRing& ring = queue(program).ring();
  record.writeCount = 0;
  const StepRecorder recorder{&record};
  if (tracksWrites()) {
    record.pc = stepProgram(
        PlainState<true, StepRecorder>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_, {}, recorder},
        ring);
  } else {
    record.pc = stepProgram(
        PlainState<false, StepRecorder>{memory_, coreSize_, nullptr, &returnValue_, &returned_, {}, recorder}, ring);
  }
}

BattleResult Core::runBattle(int firstMover, int programCount, std::int32_t budget) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  returned_ = false;
  returnValue_ = 0;
  std::int32_t left = 0;
  const auto hasProcess = [this](int program) { return !queue(program).empty(); };
  if (programCount == 2 && fieldsInRange_ && !queues_[0].empty() && !queues_[1].empty()) {
    left = tracksWrites() ? runDispatched<true>(firstMover, budget) : runDispatched<false>(firstMover, budget);
  } else if (tracksWrites()) {
    const PlainState<true> s{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, hasProcess,
                     [&](int program) { stepProgram(s, queue(program).ring()); });
  } else {
    const PlainState<false> s{memory_, coreSize_, nullptr, &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, hasProcess,
                     [&](int program) { stepProgram(s, queue(program).ring()); });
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
