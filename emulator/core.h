#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "instruction.h"
#include "process_queue.h"
#include "program_image.h"

// The emulator's circular memory of instruction words, the two programs'
// process queues, what the last RET handed back and the running scores of a
// match. One Core lives for the whole run of the emulator.
class Core {
 public:
  // Slots of each process queue: at most 7999 processes per program.
  static constexpr std::uint32_t kQueueCapacity = 8000;
  // Instruction executions allowed in one battle.
  static constexpr std::int32_t kCycleBudget = 80001;
  // Cores of at least kTrackedCoreWords words track their writes: every
  // write marks its chunk of 2^kChunkShift words, and clear() zeroes only the
  // marked chunks, so that a round in a huge core does not pay for clearing
  // all of it. Smaller cores are cleared whole, and write at no extra cost.
  static constexpr std::uint32_t kTrackedCoreWords = 1u << 17;
  static constexpr std::uint32_t kChunkShift = 11;

  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Replaces the memory by a cleared core of `size` words ("Error allocating
  // memory for core." and exit status 1 if it cannot be had). A non-zero size
  // also becomes activeCoreSize, the modulus of the queues.
  void setSize(std::uint32_t size);

  // Fills the core with the empty instruction. Does nothing before setSize.
  void clear();

  // Copies the image's words into the core from its load address on
  // (loadAddress[1] for an image whose number is non-zero, else
  // loadAddress[0]), wrapping at the end of the core, and makes that address
  // the only waiting entry of queue `queueIndex`. Does nothing before setSize.
  void loadProgram(const ProgramImage& image, std::int32_t queueIndex);

  // Executes one instruction of `program` (0 or 1): pops its next program
  // counter, evaluates both operands and carries out the opcode, pushing the
  // process's next address or addresses back onto the same queue.
  void step(int program);

  // Runs one battle of the programs in queues 0 ... programCount - 1 (1 or
  // 2), round-robin from queue first mod programCount, until it is decided or
  // kCycleBudget instructions have executed; then writes the outcome and adds
  // the survivors' scores. Returns 80000 minus the budget left.
  std::int32_t runBattle(std::int32_t first, std::int32_t programCount);

  struct Turns {
    std::int32_t alive;            // programs that still have a process
    std::int32_t remainingBudget;  // executions that were not used
  };
  // The turns of a battle without its outcome: what runBattle does with the
  // full budget, available with a smaller one (at least 1).
  Turns runTurns(std::int32_t first, std::int32_t programCount, std::int32_t budget);

  std::uint32_t coreSize() const { return coreSize_; }
  bool isSized() const { return memory_ != nullptr; }
  bool tracksWrites() const { return writtenChunks_ != nullptr; }

  // Reading and writing one core word (address < coreSize()).
  Instruction word(std::uint32_t address) const;
  void setWord(std::uint32_t address, Instruction value);

  std::int32_t returnValue = 0;
  bool returned = false;
  std::array<ProcessQueue, 2> queues;
  std::array<std::int32_t, 2> scores{0, 0};

 private:
  void releaseMemory();
  template <class Memory>
  Turns runTurnsIn(Memory core, std::int32_t first, std::int32_t programCount, std::int32_t budget);
  void markWritten(std::uint32_t address) {
    if (writtenChunks_) {
      writtenChunks_[address >> kChunkShift] = 1;
    }
  }

  std::uint32_t coreSize_ = 0;
  // coreSize_ words, owned; null until setSize. Each is held XORed with the
  // empty instruction (see core.cpp), which only loading and the accessors
  // undo.
  Instruction* memory_ = nullptr;
  std::size_t mappedBytes_ = 0;
  // One byte per chunk of a core that tracks its writes, non-zero for a
  // chunk written since the last clear(); null for smaller cores.
  std::unique_ptr<std::uint8_t[]> writtenChunks_;
};
