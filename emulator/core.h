#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "battle_counts.h"
#include "battle_result.h"
#include "dispatch_codes.h"
#include "instruction.h"
#include "loop_layout.h"
#include "loop_memory.h"
#include "process_queue.h"
#include "pspace_view.h"
#include "rule_set.h"
#include "rules.h"
#include "turns.h"

namespace battle_loop {
template <class Ring>
struct LoopBattle;
}  // namespace battle_loop

// The word that Core::load puts into a core of `coreSize` words under
// `rules`: under the '94 rules each field reduced modulo the core size,
// under Zunak's the word as given.
Instruction loadedWord(Instruction word, std::uint32_t coreSize, Rules rules);

// A circular memory of instruction words and the two programs' process
// queues, played by one rule set (rule_set.h): everything one battle works
// on. A Core has one size and one rule set for its whole life; any number of
// cores, of any sizes, can be used side by side, each by one thread at a time.
//
// What the rule set changes, besides what a step does (execution.h,
// execution94.h):
// - Zunak's rules: the words are stored XORed with the empty instruction, so
//   that a cleared core is zero pages; a field may hold any 25-bit value
//   (an object file may); a queue holds 7999 entries; a RET's value is kept;
//   a huge core tracks its writes.
// - the '94 rules: every field is reduced when loaded; a queue holds exactly
//   the settings' number of processes; each program has a P-space.
class Core {
 public:
  static constexpr std::uint32_t kTrackedCoreWords = loop_layout::kTrackedCoreWords;

  // A cleared core of `size` words with two empty queues, under Zunak's
  // rules, or under the '94 rules with queues of `maxProcesses` (at least 1)
  // processes each. Null when size is not in 1 ... kLargestCoreSize or the
  // memory cannot be had.
  // A '94 core may hold the queues of more programs, up to
  // rules::kMostWarriors, for battles of many warriors (runMelee).
  static std::unique_ptr<Core> create(std::uint32_t size, Rules rules = Rules::zunak, std::uint32_t maxProcesses = 0,
                                      std::uint32_t programs = 2);

  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Fills the core with the empty instruction; under the '94 rules the
  // queues are emptied too.
  void clear();

  // Copies `words` into the core from `loadAddress` on, wrapping at the end
  // of the core (a later word overwrites an earlier one on the same address),
  // and makes loadAddress + startOffset, reduced modulo the core size, the
  // only waiting entry of queue `program` (0 or 1). Under the '94 rules each
  // field is reduced modulo the core size.
  void load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
            std::uint32_t startOffset = 0);

  // The programs whose queues the core holds: 2, or more for a '94 core
  // made for a battle of many warriors.
  int programCount() const { return 2 + static_cast<int>(moreQueues_.size()); }

  // Executes one instruction of `program` (below programCount()), whose queue must not be
  // empty: pops its next program counter, evaluates both operands and
  // carries out the opcode, pushing the process's next address or addresses
  // back onto the same queue.
  void step(int program);
  // The same step, also noting in `record` what it executed and wrote.
  // Battles do not record: their loop runs the step without this.
  void step(int program, StepRecord& record);

  // Executes one step of `program`, whose queue must not be empty, through
  // the handler that the battle loop dispatches its word to: the same
  // effect as step(). Only for a core whose fields are all in range
  // (fieldsInRange()), as the loop's are.
  void stepInLoop(int program);

  // The form of the battle loop that runs (battle_loop.h): chosen at every
  // chunk by how many processes wait, or one form throughout, so that tests
  // reach each. A core that tracks its writes runs the look-ahead form
  // whatever is set.
  void setLoopForm(LoopForm form) { loopForm_ = form; }

  // Runs one battle of the programs in queues 0 ... programCount - 1 (1 or
  // 2), taking turns from queue firstMover (below programCount) on, until it
  // is decided or `budget` instructions (at least 1) have executed, by the
  // turn rules of turns.h.
  BattleResult runBattle(int firstMover, int programCount, std::int32_t budget = rules::kCycleBudget);

  // The same battle, with the same outcome, counting what each program did
  // into `counts` (battle_counts.h): in the counted form of the battle loop
  // where runBattle runs the loop, else step by step. The memory of the
  // counts comes from prepareCounting, or else the first counted battle
  // (std::bad_alloc when it cannot be had).
  BattleResult runCountedBattle(int firstMover, int programCount, std::int32_t budget, BattleCounts& counts);
  // Gets the memory of the counts; false when it cannot be had.
  bool prepareCounting();

  // The same battle, one recorded step at a time: after each step,
  // observe(program, record) sees what it executed and wrote. Slower than
  // runBattle, and with the same outcome.
  template <class Observer>
  BattleResult runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe);

  // A battle of the programs in queues 0 ... programCount - 1 (1 ...
  // programCount()) under the turn and budget rules of many warriors
  // (playMeleeTurns in turns.h), from queue firstMover on. For two
  // programs, the same battle as runBattle.
  MeleeResult runMelee(int firstMover, int programCount, std::int32_t budget);
  // The same, one recorded step at a time, as runObserved.
  template <class Observer>
  MeleeResult runMeleeObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe);

  Rules rules() const { return rules_; }
  std::uint32_t coreSize() const { return coreSize_; }
  bool tracksWrites() const { return writtenChunks_ != nullptr; }
  // Whether every field of every word is below the core size, as every field
  // that execution computes is. Only a word loaded or set with a larger field
  // (an object file may hold any 25-bit field) makes it false, until the
  // next clear(); never under the '94 rules, which reduce every field.
  bool fieldsInRange() const { return fieldsInRange_; }

  // Reading and writing one core word (address < coreSize()). Under the '94
  // rules a word that is set must have residue fields.
  Instruction word(std::uint32_t address) const {
    assert(address < coreSize_);
    return stored(memory_[address]);
  }
  void setWord(std::uint32_t address, Instruction value);

  // The waiting processes of `program` (0 or 1).
  ProcessQueue& queue(int program) {
    return program < 2 ? queues_[static_cast<std::size_t>(program)] : *moreQueues_[static_cast<std::size_t>(program - 2)];
  }
  const ProcessQueue& queue(int program) const {
    return program < 2 ? queues_[static_cast<std::size_t>(program)] : *moreQueues_[static_cast<std::size_t>(program - 2)];
  }
  bool hasProcess(int program) const { return !queue(program).empty(); }

  // The P-space that `program`'s steps use from now on, under the '94 rules.
  void setPSpace(int program, PSpaceView view) { pSpaceOf(program) = view; }

  // Whether a RET has executed since the last runBattle started, and the
  // value of the last one (0 before any).
  bool returned() const { return returned_; }
  std::int32_t returnValue() const { return returnValue_; }

 private:
  Core(Rules rules, std::uint32_t size, std::uint32_t mostWaiting, std::unique_ptr<LoopMemory> memory,
       std::unique_ptr<std::uint8_t[]> writtenChunks, std::uint32_t programs);

  // The outcome of a battle of many programs that executed `executed`
  // instructions.
  MeleeResult meleeOutcome(int programCount, std::int32_t executed) const;
  // The battle of runMelee for three or more programs in the battle loop's
  // form for many (melee_loop.h); returns the steps executed.
  std::int32_t runMeleeLoop(int firstMover, int programCount, std::int32_t budget);

  // The outcome of a battle of programCount programs that executed
  // `executed` instructions.
  BattleResult outcome(int programCount, std::int32_t executed) const;
  // The battle of two programs that both have a process, in a core whose
  // fields are in range, with a handler for each kind of word
  // (battle_loop.h), in the forms of the core's rule set (loop_forms.h).
  // Returns the budget left. With oneStep, executes exactly one step of
  // program `firstMover` instead (stepInLoop).
  // The loop's programs 0 and 1 are the core's programs `programs` (two
  // with a process: a duel, or the last two of a battle of many).
  std::int32_t runRulesLoop(int firstMover, std::int32_t budget, bool oneStep = false,
                            std::array<int, 2> programs = {0, 1});
  // runRulesLoop's battle in the counted form of the loop, for a duel.
  std::int32_t runCountedLoop(int firstMover, std::int32_t budget);
  // The loop's view of a battle of `programs`.
  battle_loop::LoopBattle<ProcessRing> loopBattle(std::array<int, 2> programs);
  // A step of `program`, as step(program), counted in slot `slot`.
  void countedStep(int program, int slot);
  // Notes what the battle loop needs to know of a word that goes into the
  // core: whether its fields are in range, and its dispatch code.
  void noteWord(Instruction word);
  // A word as the core holds it, and back: XORed with `stored_`.
  Instruction stored(Instruction word) const { return Instruction{word.low ^ stored_.low, word.high ^ stored_.high}; }
  PSpaceView& pSpaceOf(int program) {
    return program < 2 ? pSpaces_[static_cast<std::size_t>(program)] : morePSpaces_[static_cast<std::size_t>(program - 2)];
  }
  void markWritten(std::uint32_t address) {
    if (writtenChunks_) {
      writtenChunks_[address >> loop_layout::kWrittenChunkShift] = 1;
    }
  }

  const Rules rules_;
  const std::uint32_t coreSize_;
  // How many processes a queue holds, at most.
  const std::uint32_t mostWaiting_;
  // What each word is XORed with as the core holds it: the empty instruction
  // under Zunak's rules (see core.cpp), nothing under the '94 rules.
  const Instruction stored_;
  // The words, the battle loop's tables of handlers before them, its
  // windows and the '94 queues' slots (loop_memory.h).
  const std::unique_ptr<LoopMemory> mapping_;
  // coreSize_ words, in mapping_, each held XORed with stored_, which only
  // loading and the accessors undo.
  Instruction* const memory_;
  // One byte per chunk of a core that tracks its writes, non-zero for a
  // chunk written since the last clear(); null for smaller cores.
  const std::unique_ptr<std::uint8_t[]> writtenChunks_;
  std::array<ProcessQueue, 2> queues_;
  std::array<PSpaceView, 2> pSpaces_{};
  std::int32_t returnValue_ = 0;
  bool returned_ = false;
  bool fieldsInRange_ = true;  // see fieldsInRange()
  // Whether no word has changed since the core was made or cleared, which
  // spares clear() its work: a single run clears a fresh core.
  bool untouched_ = true;
  LoopForm loopForm_ = LoopForm::Chosen;
  // The codes of every word ever loaded or set, stored (dispatch_codes.h).
  DispatchCodes codes_;
  // Programs 2 ... programCount() - 1, after the members that a duel uses:
  // their queues (in the ring slots after those of queues_) and P-spaces.
  std::vector<std::unique_ptr<ProcessQueue>> moreQueues_;
  std::array<PSpaceView, rules::kMostWarriors - 2> morePSpaces_{};
  // For a core of three or more programs: the windows of the loop's form
  // for many, one per program, and that form's table of handlers (zero
  // pages until a code is seen).
  std::unique_ptr<std::uint32_t[]> meleeWindows_;
  struct FreeTable {
    void operator()(void** table) const;
  };
  std::unique_ptr<void*[], FreeTable> meleeTable_;
  // What a counted battle needs besides the mapping's marks, header and
  // table (battle_counts.h), made by prepareCounting.
  std::unique_ptr<counting::CountMemory> counts_;
};

template <class Observer>
BattleResult Core::runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe) {
  returned_ = false;
  returnValue_ = 0;
  untouched_ = false;
  StepRecord record;
  const std::int32_t left = playTurns(
      firstMover, programCount, budget, [this](int program) { return hasProcess(program); },
      [&](int program) {
        step(program, record);
        observe(program, static_cast<const StepRecord&>(record));
      });
  return outcome(programCount, budget - left);
}

template <class Observer>
MeleeResult Core::runMeleeObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe) {
  untouched_ = false;
  StepRecord record;
  const std::int32_t executed = playMeleeTurns(
      firstMover, programCount, budget, [this](int program) { return hasProcess(program); },
      [&](int program) {
        step(program, record);
        observe(program, static_cast<const StepRecord&>(record));
      });
  return meleeOutcome(programCount, executed);
}
