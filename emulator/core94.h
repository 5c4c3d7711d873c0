#pragma once

// The core of a battle under the '94 rules: the circular memory, the two
// programs' process queues of exactly maxProcesses entries, and a view of
// each program's P-space. What a step does is stated in execution94.h; the
// turns follow turns.h. Cores share nothing: any number can run side by
// side, each on one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core.h"
#include "dispatch_codes.h"
#include "instruction.h"
#include "loop_layout.h"
#include "loop_memory.h"
#include "process_ring.h"
#include "pspace_view.h"
#include "turns.h"

class Core94 {
 public:
  // A core of `size` words filled with the empty instruction, whose programs
  // may each have `maxProcesses` processes. Null when size is not in 1 ...
  // kLargestCoreSize, maxProcesses is 0, or the memory cannot be had.
  static std::unique_ptr<Core94> create(std::uint32_t size, std::uint32_t maxProcesses);

  ~Core94();
  Core94(const Core94&) = delete;
  Core94& operator=(const Core94&) = delete;

  void clear();

  // Copies `words` from `loadAddress` on (wrapping), each field reduced
  // modulo the core size, and makes loadAddress + startOffset the only
  // process of `program`.
  void load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
            std::uint32_t startOffset = 0);

  // One step of `program`, which must have a process: the plain form, with
  // the word's kind decoded as it comes; the same, noting what it executed
  // and wrote; and the step through the battle loop's handler.
  void step(int program);
  void step(int program, StepRecord& record);
  void stepInLoop(int program);

  // A battle of the programs 0 ... programCount - 1 from firstMover on, by
  // the turn rules of turns.h, until it is decided or `budget` steps have
  // executed. Battles of two programs that both have a process run in the
  // battle loop.
  BattleResult runBattle(int firstMover, int programCount, std::int32_t budget);

  // The form of the battle loop that runs (battle_loop.h): chosen at every
  // chunk, or one form throughout, so that tests reach each.
  void setLoopForm(LoopForm form) { loopForm_ = form; }

  // The same battle on the plain path, telling observe(program, record) of
  // every step.
  template <class Observer>
  BattleResult runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe);

  std::uint32_t coreSize() const { return size_; }
  std::uint32_t maxProcesses() const { return maxProcesses_; }

  Instruction word(std::uint32_t address) const { return memory_[address]; }
  // Sets a word; its fields must be residues of the core size.
  void setWord(std::uint32_t address, Instruction value) {
    noteWord(value);
    memory_[address] = value;
  }

  bool hasProcess(int program) const { return !rings_[static_cast<std::size_t>(program)].empty(); }
  std::uint32_t processCount(int program) const { return rings_[static_cast<std::size_t>(program)].count; }
  // The waiting entries of a program, oldest first.
  std::vector<std::uint32_t> processes(int program) const;
  // Adds a process (dropped when the queue is full).
  void addProcess(int program, std::uint32_t address);

  // The P-space that `program`'s steps use from now on.
  void setPSpace(int program, PSpaceView view) { pSpaces_[static_cast<std::size_t>(program)] = view; }

 private:
  Core94(std::uint32_t size, std::uint32_t maxProcesses, std::unique_ptr<LoopMemory> memory);

  // The battle loop (loop94.cpp): turns from firstMover on while both
  // programs have a process, until one has none or the budget is spent.
  // Returns the budget left. With oneStep, executes exactly one step of
  // program `firstMover` instead (stepInLoop).
  std::int32_t runLoop(int firstMover, std::int32_t budget, bool oneStep = false);
  BattleResult outcome(int programCount, std::int32_t executed) const;
  void noteWord(Instruction word) { codes_.note(word.high); }

  const std::uint32_t size_;
  const std::uint32_t maxProcesses_;
  // The words, the battle loop's tables of handlers before them, its
  // windows and the rings' slots, in one mapping of large pages
  // (loop_memory.h).
  const std::unique_ptr<LoopMemory> mapping_;
  Instruction* const memory_;
  std::array<ProcessRing, 2> rings_;
  std::array<PSpaceView, 2> pSpaces_{};
  // The codes of every word ever loaded or set (dispatch_codes.h).
  DispatchCodes codes_;
  LoopForm loopForm_ = LoopForm::Chosen;
};

template <class Observer>
BattleResult Core94::runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe) {
  const std::int32_t left = playObservedTurns(*this, firstMover, programCount, budget, observe);
  return outcome(programCount, budget - left);
}
