#pragma once

// What a battle and a recorded step leave behind, under either rule set.

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

// What one battle left behind.
struct BattleResult {
  // Which programs still have a process. A program that was not part of the
  // battle (queue 1 of a single run) counts as not alive.
  std::array<bool, 2> alive{false, false};
  // Whether a RET executed during the battle, and the value of the last one
  // (Zunak's rules; the '94 rules run RET as DAT).
  bool returned = false;
  std::int32_t returnValue = 0;
  // Instructions executed, at most the battle's budget.
  std::int32_t executed = 0;

  std::int32_t survivors() const { return (alive[0] ? 1 : 0) + (alive[1] ? 1 : 0); }
  friend bool operator==(const BattleResult&, const BattleResult&) = default;
};

// What one battle of many warriors left behind.
struct MeleeResult {
  // Bit i set: program i still has a process.
  std::uint64_t alive = 0;
  // Instructions executed (when a warrior dies the budget shrinks, but only
  // the steps that ran count here).
  std::int32_t executed = 0;

  bool isAlive(int program) const { return ((alive >> program) & 1u) != 0; }
  int survivors() const { return __builtin_popcountll(alive); }
  friend bool operator==(const MeleeResult&, const MeleeResult&) = default;
};

// What one recorded step did: the address of the instruction it executed,
// the addresses of the words it read, each once, in the order of their first
// reads (the instruction itself, the words its operands point through and
// at, as the rules read them; a write of one field of a word reads the word),
// and the addresses it wrote, in the order of the writes (a word written
// twice is listed twice). A step writes at most one pointer word per operand
// and one target word, whose A-field and B-field a two-field arithmetic
// instruction writes one after the other.
struct StepRecord {
  // The instruction, and each operand's pointer word and target word.
  static constexpr std::size_t kMaxReads = 5;
  static constexpr std::size_t kMaxWrites = 4;
  std::uint32_t pc = 0;
  std::array<std::uint32_t, kMaxReads> reads{};
  std::size_t readCount = 0;
  std::array<std::uint32_t, kMaxWrites> writes{};
  std::size_t writeCount = 0;

  void addRead(std::uint32_t address) {
    for (std::size_t r = 0; r < readCount; ++r) {
      if (reads[r] == address) {
        return;
      }
    }
    assert(readCount < kMaxReads);
    reads[readCount++] = address;
  }
  void addWrite(std::uint32_t address) {
    assert(writeCount < kMaxWrites);
    writes[writeCount++] = address;
  }
};
