// Core94: its memory and rings, and the plain step under the '94 rules.

#include "core94.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "execution94.h"
#include "modular.h"
#include "rules.h"
#include "state94.h"

// Builds a '94 core on one memory mapping and carries programs through their steps on it. The
// constructor splits the mapping's ring slots between two programs, clear empties words and rings,
// and load then places a program and queues its first process. A plain step takes an address from
// the program's ring, reads the word there and executes it on the shared memory. Battles go
// through the battle loop or through these plain steps, and both paths work on the same words and
// rings.
std::unique_ptr<Core94> Core94::create(std::uint32_t size, std::uint32_t maxProcesses) {
  if (size == 0 || size > rules::kLargestCoreSize || maxProcesses == 0) {
    return nullptr;
  }
  // A '94 core plays round after round: large pages keep its parts in the
  // same places of the caches in every run (loop_memory.h).
  std::unique_ptr<LoopMemory> memory =
      LoopMemory::create({size, loop_layout::windowEntries(maxProcesses), 2 * std::size_t{maxProcesses}, true});
  if (!memory) {
    return nullptr;
  }
  // The nothrow form yields null when the allocation fails, so the caller gets null here too, and
  // clear runs only on a core that exists.
  std::unique_ptr<Core94> core(new (std::nothrow) Core94(size, maxProcesses, std::move(memory)));
  if (core) {
    core->clear();
  }
  return core;
}

// mapping_ must stay declared before memory_, because members are initialised in declaration order
// and memory_ is read out of mapping_.
Core94::Core94(std::uint32_t size, std::uint32_t maxProcesses, std::unique_ptr<LoopMemory> memory)
    : size_(size), maxProcesses_(maxProcesses), mapping_(std::move(memory)), memory_(mapping_->words()) {
  noteWord(kEmptyInstruction);  // every word of a cleared core
  rings_[0].slots = mapping_->ringSlots();
  // create asked for twice maxProcesses slots: with 8000, program 0 has slots 0 to 7999 and
  // program 1 has 8000 to 15999.
  rings_[1].slots = mapping_->ringSlots() + maxProcesses;
  for (ProcessRing& ring : rings_) {
    ring.slotCount = maxProcesses;
    ring.most = maxProcesses;
  }
}

Core94::~Core94() = default;

// Codes already noted and the P-space views survive a clear. The words written here need no
// noting, since the constructor noted the empty instruction.
void Core94::clear() {
  // Word by word as one 64-bit number, which the compiler writes several
  // at a time: a round starts with a clear.
  std::uint64_t empty = 0;
  std::memcpy(&empty, &kEmptyInstruction, sizeof empty);
  Instruction* const words = memory_;
  const std::uint32_t size = size_;
  for (std::uint32_t address = 0; address < size; ++address) {
    std::memcpy(static_cast<void*>(&words[address]), &empty, sizeof empty);
  }
  for (ProcessRing& ring : rings_) {
    ring.setEntries(0, 0);
  }
}

void Core94::load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
                  std::uint32_t startOffset) {
  assert(program == 0 || program == 1);
  ProcessRing& ring = rings_[static_cast<std::size_t>(program)];
  ring.setEntries(0, 0);
  // Both parts are reduced first, so the sum stays below twice the size: in a core of 8000, 7990 +
  // 20 = 8010 becomes 10.
  ring.push(reduce<ValueRange::Residues>(residue(loadAddress, size_) + residue(startOffset, size_), size_));
  std::uint32_t address = residue(loadAddress, size_);
  // Each word is a copy, so reducing its fields leaves the caller's span untouched.
  for (Instruction word : words) {
    word.setAField(residue(word.aField(), size_));
    word.setBField(residue(word.bField(), size_));
    noteWord(word);
    memory_[address] = word;
    address = address + 1 == size_ ? 0 : address + 1;
  }
}

std::vector<std::uint32_t> Core94::processes(int program) const {
  const ProcessRing& ring = rings_[static_cast<std::size_t>(program)];
  std::vector<std::uint32_t> entries;
  for (std::uint32_t i = 0; i < ring.count; ++i) {
    // Entries may run past the last slot: with 8 slots, first 6 and count 3, this reads slots 6, 7
    // and 0.
    entries.push_back(ring.slots[(ring.first + i) % ring.slotCount]);
  }
  return entries;
}

void Core94::addProcess(int program, std::uint32_t address) {
  assert(address < size_);
  rings_[static_cast<std::size_t>(program)].push(address);
}

namespace {

template <class State>
void plainStep(State s, ProcessRing& ring) {
  const std::uint32_t pc = ring.take();
  const std::uint64_t w = s.read(pc);
  execution94::execute(s, execution94::RingQueue{&ring}, execution94::decodeKind(w), pc, w);
}

}  // namespace

void Core94::step(int program) {
  assert(hasProcess(program));
  const auto p = static_cast<std::size_t>(program);
  plainStep(execution94::State<>{.words = memory_, .size = size_, .pSpace = pSpaces_[p]}, rings_[p]);
}

void Core94::step(int program, StepRecord& record) {
  assert(hasProcess(program));
  const auto p = static_cast<std::size_t>(program);
  record.writeCount = 0;
  // Read before the step, which takes this entry off the ring.
  record.pc = rings_[p].slots[rings_[p].first];
  plainStep(
      execution94::State<StepRecorder>{.words = memory_, .size = size_, .pSpace = pSpaces_[p], .recorder = {&record}},
      rings_[p]);
}

void Core94::stepInLoop(int program) {
  assert(hasProcess(program));
  runLoop(program, 1, true);
}

BattleResult Core94::runBattle(int firstMover, int programCount, std::int32_t budget) {
  assert(budget > 0);
  std::int32_t left = budget;
  // The loop needs two programs that both have a process; other battles are played turn by turn.
  if (programCount == 2 && hasProcess(0) && hasProcess(1)) {
    left = runLoop(firstMover, budget);
  } else {
    left = playTurns(
        firstMover, programCount, budget, [this](int program) { return hasProcess(program); },
        [this](int program) { step(program); });
  }
  // Both paths return the budget left: 80000 with 500 left means 79500 steps executed.
  return outcome(programCount, budget - left);
}

BattleResult Core94::outcome(int programCount, std::int32_t executed) const {
  BattleResult result;
  for (int program = 0; program < programCount; ++program) {
    result.alive[static_cast<std::size_t>(program)] = hasProcess(program);
  }
  result.executed = executed;
  return result;
}
