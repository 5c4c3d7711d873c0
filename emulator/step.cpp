// Core::step, the plain form of a step, and Core::runBattle with the plain
// turns for the battles that the faster loop of battle_loop.h does not take.
// What a step does is stated once for each rule set, in execution.h and
// execution94.h; here it runs on the core's own process queue rings,
// decoding each word's kind as it comes.

#include <cassert>
#include <cstring>
#include <new>

#include "core.h"
#include "execution.h"
#include "execution94.h"
#include "melee_loop.h"
#include "step_state.h"

namespace {

// The plain step's State of each rule set: under Zunak's rules any 25-bit
// field, a core that may track its writes and a RET's value; under the '94
// rules residue fields and the program's P-space.
template <bool kTracksWrites, class Recorder = NoRecorder>
using ZunakState = StepState<ValueRange::Any, kTracksWrites, Recorder>;
template <class Recorder = NoRecorder>
using State94 = StepState<ValueRange::Residues, false, Recorder>;

// What a plain step runs under each rule set: its execution header's step
// with the word's kind decoded, on a ring whose pushes it reduces or not.
struct ZunakSteps {
  using Queue = RingQueue<true>;
  template <class State>
  STEP_INLINE static void execute(State& s, Queue q, std::uint32_t pc, std::uint64_t w) {
    execution::execute(s, q, execution::decodeKind(w), pc, w);
  }
};
struct Steps94 {
  using Queue = RingQueue<false>;
  template <class State>
  STEP_INLINE static void execute(State& s, Queue q, std::uint32_t pc, std::uint64_t w) {
    execution94::execute(s, q, execution94::decodeKind(w), pc, w);
  }
};

// One whole step of the program whose ring is `ring`, which holds an entry.
// Returns its pc.
template <class Steps, class State>
STEP_INLINE std::uint32_t plainStep(State s, ProcessRing& ring) {
  const std::uint32_t pc = ring.take();
  const std::uint64_t w = s.read(pc);
  Steps::execute(s, typename Steps::Queue{&ring, s.size}, pc, w);
  return pc;
}

}  // namespace

void Core::step(int program) {
  assert(program >= 0 && program < programCount());
  untouched_ = false;
  ProcessRing& ring = queue(program).ring();
  if (rules_ == Rules::icws94) {
    plainStep<Steps94>(State94<>{.words = memory_, .size = coreSize_, .pSpace = pSpaceOf(program)}, ring);
  } else if (tracksWrites()) {
    plainStep<ZunakSteps>(ZunakState<true>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_}, ring);
  } else {
    plainStep<ZunakSteps>(ZunakState<false>{memory_, coreSize_, nullptr, &returnValue_, &returned_}, ring);
  }
}

void Core::step(int program, StepRecord& record) {
  assert(program >= 0 && program < programCount());
  untouched_ = false;
  ProcessRing& ring = queue(program).ring();
  record.readCount = 0;
  record.writeCount = 0;
  const StepRecorder recorder{&record};
  if (rules_ == Rules::icws94) {
    record.pc = plainStep<Steps94>(
        State94<StepRecorder>{.words = memory_, .size = coreSize_, .pSpace = pSpaceOf(program), .recorder = recorder},
        ring);
  } else if (tracksWrites()) {
    record.pc = plainStep<ZunakSteps>(
        ZunakState<true, StepRecorder>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_, {}, recorder},
        ring);
  } else {
    record.pc = plainStep<ZunakSteps>(
        ZunakState<false, StepRecorder>{memory_, coreSize_, nullptr, &returnValue_, &returned_, {}, recorder}, ring);
  }
}

BattleResult Core::runBattle(int firstMover, int programCount, std::int32_t budget) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  returned_ = false;
  returnValue_ = 0;
  untouched_ = false;
  std::int32_t left = 0;
  const auto hasProcess = [this](int program) { return !queue(program).empty(); };
  if (programCount == 2 && fieldsInRange_ && !queues_[0].empty() && !queues_[1].empty()) {
    left = runRulesLoop(firstMover, budget);
  } else if (rules_ == Rules::icws94) {
    left = playTurns(firstMover, programCount, budget, hasProcess, [this](int program) { step(program); });
  } else if (tracksWrites()) {
    const ZunakState<true> s{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, hasProcess,
                     [&](int program) { plainStep<ZunakSteps>(s, queue(program).ring()); });
  } else {
    const ZunakState<false> s{memory_, coreSize_, nullptr, &returnValue_, &returned_};
    left = playTurns(firstMover, programCount, budget, hasProcess,
                     [&](int program) { plainStep<ZunakSteps>(s, queue(program).ring()); });
  }
  return outcome(programCount, budget - left);
}

void Core::countedStep(int program, int slot) {
  assert(program >= 0 && program < programCount());
  untouched_ = false;
  ProcessRing& ring = queue(program).ring();
  const std::uint32_t before = ring.size();
  std::uint8_t* const marks = counting::marksOf(memory_);
  const CountRecorder recorder{marks, coreSize_, counting::writtenBit(slot)};
  std::uint32_t pc = 0;
  if (rules_ == Rules::icws94) {
    pc = plainStep<Steps94>(
        State94<CountRecorder>{.words = memory_, .size = coreSize_, .pSpace = pSpaceOf(program), .recorder = recorder},
        ring);
  } else if (tracksWrites()) {
    pc = plainStep<ZunakSteps>(
        ZunakState<true, CountRecorder>{memory_, coreSize_, writtenChunks_.get(), &returnValue_, &returned_, {}, recorder},
        ring);
  } else {
    pc = plainStep<ZunakSteps>(
        ZunakState<false, CountRecorder>{memory_, coreSize_, nullptr, &returnValue_, &returned_, {}, recorder}, ring);
  }
  counting::mark(marks, coreSize_, pc, counting::executedBit(slot));
  if (ring.size() > before) {
    counting::split(marks, coreSize_, slot, ring.size());
  }
}

bool Core::prepareCounting() {
  if (!counts_) {
    counts_ = counting::CountMemory::create(counting::marksOf(memory_), coreSize_);
  }
  return counts_ != nullptr;
}

BattleResult Core::runCountedBattle(int firstMover, int programCount, std::int32_t budget, BattleCounts& counts) {
  assert(programCount == 1 || programCount == 2);
  assert(firstMover >= 0 && firstMover < programCount);
  assert(budget > 0);
  if (!prepareCounting()) {
    throw std::bad_alloc();
  }
  returned_ = false;
  returnValue_ = 0;
  untouched_ = false;
  std::int32_t left = 0;
  if (programCount == 2 && fieldsInRange_ && !queues_[0].empty() && !queues_[1].empty()) {
    left = runCountedLoop(firstMover, budget);
  } else {
    left = playTurns(
        firstMover, programCount, budget, [this](int program) { return hasProcess(program); },
        [&](int program) { countedStep(program, program == firstMover ? 0 : 1); });
  }
  counts_->finish(firstMover, counts);
  return outcome(programCount, budget - left);
}

MeleeResult Core::runMelee(int firstMover, int programCount, std::int32_t budget) {
  assert(programCount >= 1 && programCount <= this->programCount());
  if (programCount == 2) {
    const BattleResult duel = runBattle(firstMover, 2, budget);
    return MeleeResult{(duel.alive[0] ? 1u : 0u) | (duel.alive[1] ? 2u : 0u), duel.executed};
  }
  assert(rules_ == Rules::icws94);
  untouched_ = false;
  if (meleeTable_ && fieldsInRange_ && loopForm_ != LoopForm::Plain && melee_loop::runsWith(codes_)) {
    return meleeOutcome(programCount, runMeleeLoop(firstMover, programCount, budget));
  }
  std::array<ProcessRing*, rules::kMostWarriors> rings{};
  for (int program = 0; program < programCount; ++program) {
    rings[static_cast<std::size_t>(program)] = &queue(program).ring();
  }
  // The steps of the many in the plain form; the last two's duel in the
  // battle loop.
  const std::int32_t executed = playMeleeTurns(
      firstMover, programCount, budget, [&](int program) { return !rings[static_cast<std::size_t>(program)]->empty(); },
      [&](int program) {
        const auto p = static_cast<std::size_t>(program);
        plainStep<Steps94>(State94<>{.words = memory_, .size = coreSize_, .pSpace = pSpaceOf(program)}, *rings[p]);
      },
      [&](int next, int other, std::int32_t left) {
        return left - runRulesLoop(0, left, false, {next, other});
      });
  return meleeOutcome(programCount, executed);
}

void Core::stepInLoop(int program) {
  assert(program == 0 || program == 1);
  assert(fieldsInRange_ && !queue(program).empty());
  untouched_ = false;
  runRulesLoop(program, 1, true);
}
