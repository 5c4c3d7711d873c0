#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "dispatch_codes.h"
#include "instruction.h"
#include "loop_layout.h"
#include "loop_memory.h"
#include "process_queue.h"
#include "rules.h"
#include "turns.h"

// What one battle left behind.
struct BattleResult {
  // Which programs still have a process. A program that was not part of the
  // battle (queue 1 of a single run) counts as not alive.
  std::array<bool, 2> alive{false, false};
  // Whether a RET executed during the battle, and the value of the last one.
  bool returned = false;
  std::int32_t returnValue = 0;
  // Instructions executed, at most rules::kCycleBudget.
  std::int32_t executed = 0;

  std::int32_t survivors() const { return (alive[0] ? 1 : 0) + (alive[1] ? 1 : 0); }
  friend bool operator==(const BattleResult&, const BattleResult&) = default;
};

// What one recorded step did: the address of the instruction it executed,
// and the addresses it wrote, in the order of the writes (a word written
// twice is listed twice). A step writes at most one pointer word per operand
// and one target word, whose A-field and B-field a two-field arithmetic
// instruction writes one after the other.
struct StepRecord {
  static constexpr std::size_t kMaxWrites = 4;
  std::uint32_t pc = 0;
  std::array<std::uint32_t, kMaxWrites> writes{};
  std::size_t writeCount = 0;

  void addWrite(std::uint32_t address) {
    assert(writeCount < kMaxWrites);
    writes[writeCount++] = address;
  }
};

// The turns of turns.h on any core, one recorded step at a time: after each
// step, observe(program, record) sees what it executed and wrote. Returns
// the budget left. Both rule sets' cores play their observed battles so.
template <class AnyCore, class Observer>
std::int32_t playObservedTurns(AnyCore& core, int firstMover, int programCount, std::int32_t budget,
                               Observer&& observe) {
  StepRecord record;
  return playTurns(
      firstMover, programCount, budget, [&core](int program) { return core.hasProcess(program); },
      [&](int program) {
        core.step(program, record);
        observe(program, static_cast<const StepRecord&>(record));
      });
}

// A circular memory of instruction words and the two programs' process
// queues: everything one battle works on. A Core has one size for its whole
// life; any number of cores, of any sizes, can be used side by side, each by
// one thread at a time.
class Core {
 public:
  // Cores of at least kTrackedCoreWords words track their writes: every
  // write marks its chunk of 2^kChunkShift words, and clear() zeroes only the
  // marked chunks, so that a round in a huge core does not pay for clearing
  // all of it. Smaller cores are cleared whole, and write at no extra cost.
  static constexpr std::uint32_t kTrackedCoreWords = 1u << 17;
  static constexpr std::uint32_t kChunkShift = 11;
  // The entries of each of the two windows in which the battle loop keeps
  // the programs' waiting processes (battle_loop.h).
  static constexpr std::size_t kLoopWindowEntries = loop_layout::windowEntries(ProcessQueue::kMostEntries);

  // A cleared core of `size` words with two empty queues whose pushes are
  // reduced modulo `size`. Null when size is not in 1 ... kLargestCoreSize or
  // the memory cannot be had.
  static std::unique_ptr<Core> create(std::uint32_t size);

  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Fills the core with the empty instruction.
  void clear();

  // Copies `words` into the core from `loadAddress` on, wrapping at the end
  // of the core (a later word overwrites an earlier one on the same address),
  // and makes loadAddress + startOffset, reduced modulo the core size, the
  // only waiting entry of queue `program` (0 or 1).
  void load(std::span<const Instruction> words, std::uint32_t loadAddress, int program,
            std::uint32_t startOffset = 0);

  // Executes one instruction of `program` (0 or 1), whose queue must not be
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

  // The form of the battle loop that runs (dispatch_loop.h): chosen at
  // every chunk by how many processes wait, or one form throughout, so that
  // tests reach each. A core that tracks its writes runs the look-ahead form
  // whatever is set.
  using LoopForm = ::LoopForm;
  void setLoopForm(LoopForm form) { loopForm_ = form; }

  // Runs one battle of the programs in queues 0 ... programCount - 1 (1 or
  // 2), taking turns from queue firstMover (below programCount) on, until it
  // is decided or `budget` instructions (at least 1) have executed, by the
  // turn rules of turns.h.
  BattleResult runBattle(int firstMover, int programCount, std::int32_t budget = rules::kCycleBudget);

  // The same battle, one recorded step at a time: after each step,
  // observe(program, record) sees what it executed and wrote. Slower than
  // runBattle, and with the same outcome.
  template <class Observer>
  BattleResult runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe);

  std::uint32_t coreSize() const { return coreSize_; }
  bool tracksWrites() const { return writtenChunks_ != nullptr; }
  // Whether every field of every word is below the core size, as every field
  // that execution computes is. Only a word loaded or set with a larger field
  // (an object file may hold any 25-bit field) makes it false, until the
  // next clear().
  bool fieldsInRange() const { return fieldsInRange_; }

  // Reading and writing one core word (address < coreSize()).
  Instruction word(std::uint32_t address) const;
  void setWord(std::uint32_t address, Instruction value);

  ProcessQueue& queue(int program) { return queues_[static_cast<std::size_t>(program)]; }
  bool hasProcess(int program) const { return !queue(program).empty(); }
  const ProcessQueue& queue(int program) const { return queues_[static_cast<std::size_t>(program)]; }

  // Whether a RET has executed since the last runBattle started, and the
  // value of the last one (0 before any).
  bool returned() const { return returned_; }
  std::int32_t returnValue() const { return returnValue_; }

 private:
  Core(std::uint32_t size, std::unique_ptr<LoopMemory> memory, std::unique_ptr<std::uint8_t[]> writtenChunks);

  // The outcome of a battle of programCount programs that executed
  // `executed` instructions.
  BattleResult outcome(int programCount, std::int32_t executed) const;
  // The battle of two programs that both have a process, in a core whose
  // fields are in range, with a handler for each kind of word
  // (dispatch_loop.h). Returns the budget left. With oneStep, executes
  // exactly one step of program `firstMover` instead (stepInLoop).
  template <bool kTracksWrites>
  std::int32_t runDispatched(int firstMover, std::int32_t budget, bool oneStep = false);
  // Notes what the battle loop needs to know of a word that goes into the
  // core: whether its fields are in range, and its dispatch code.
  void noteWord(Instruction word);
  void markWritten(std::uint32_t address) {
    if (writtenChunks_) {
      writtenChunks_[address >> kChunkShift] = 1;
    }
  }

  const std::uint32_t coreSize_;
  // The words, the battle loop's tables of handlers before them and its
  // windows (loop_memory.h).
  const std::unique_ptr<LoopMemory> mapping_;
  // coreSize_ words, in mapping_. Each is held XORed with the empty
  // instruction (see core.cpp), which only loading and the accessors undo.
  Instruction* const memory_;
  // One byte per chunk of a core that tracks its writes, non-zero for a
  // chunk written since the last clear(); null for smaller cores.
  const std::unique_ptr<std::uint8_t[]> writtenChunks_;
  std::array<ProcessQueue, 2> queues_;
  std::int32_t returnValue_ = 0;
  bool returned_ = false;
  bool fieldsInRange_ = true;  // see fieldsInRange()
  LoopForm loopForm_ = LoopForm::Chosen;
  // The codes of every word ever loaded or set, stored (dispatch_codes.h).
  DispatchCodes codes_;
};

template <class Observer>
BattleResult Core::runObserved(int firstMover, int programCount, std::int32_t budget, Observer&& observe) {
  returned_ = false;
  returnValue_ = 0;
  const std::int32_t left = playObservedTurns(*this, firstMover, programCount, budget, observe);
  return outcome(programCount, budget - left);
}
