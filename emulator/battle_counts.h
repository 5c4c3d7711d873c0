#pragma once

// What each program of a battle did, counted as the battle runs on request
// (Core::runCountedBattle): the distinct addresses it executed and wrote,
// the processes its SPLs added and the most it had at once. The battle loop
// counts in a form of its own (battle_loop.h), the plain step through its
// recorder (step_state.h); both mark the same things:
// - every step marks its pc executed by its program;
// - every write of a step marks its address written by its program (a
//   P-space store writes no address);
// - an SPL whose new process found room adds a process, and the processes
//   its program then has may be the most it had (a program starts with one).
// A count costs a test of a byte at each step and each write, and more only
// where the byte is marked for the first time.

#include <array>
#include <cstdint>
#include <memory>

// One program's counts. The marks hold one byte per address of the core;
// `touched` lists the addresses whose byte was first marked, in order.
struct ProgramCounts {
  static constexpr std::uint8_t kExecuted = 1;
  static constexpr std::uint8_t kWritten = 2;

  std::uint8_t* marks = nullptr;
  std::uint32_t* touched = nullptr;
  std::uint32_t touchedCount = 0;
  std::uint64_t created = 0;
  std::uint32_t most = 1;

  // Marks `address` with `bit`.
  [[gnu::always_inline]] inline void mark(std::uint32_t address, std::uint8_t bit) {
    std::uint8_t& marked = marks[address];
    if ((marked & bit) == 0) [[unlikely]] {
      if (marked == 0) {
        touched[touchedCount++] = address;
      }
      marked = static_cast<std::uint8_t>(marked | bit);
    }
  }
  // After an SPL that added a process, leaving `processes`.
  [[gnu::always_inline]] inline void split(std::uint32_t processes) {
    ++created;
    most = processes > most ? processes : most;
  }
};

// The counts of both programs of a battle in a core of one size, for one
// battle at a time: start() before each battle.
class BattleCounts {
 public:
  explicit BattleCounts(std::uint32_t coreSize);

  // Forgets the last battle's counts.
  void start();

  ProgramCounts& program(int program) { return programs_[static_cast<std::size_t>(program)]; }
  // The distinct addresses that `program` executed, and wrote, since start().
  std::uint32_t executed(int program) const { return tally(program, ProgramCounts::kExecuted); }
  std::uint32_t written(int program) const { return tally(program, ProgramCounts::kWritten); }
  std::uint64_t created(int program) const { return programs_[static_cast<std::size_t>(program)].created; }
  std::uint32_t mostProcesses(int program) const { return programs_[static_cast<std::size_t>(program)].most; }

 private:
  std::uint32_t tally(int program, std::uint8_t bit) const;

  std::uint32_t coreSize_;
  std::unique_ptr<std::uint8_t[]> marks_;     // coreSize_ bytes a program
  std::unique_ptr<std::uint32_t[]> touched_;  // coreSize_ entries a program
  std::array<ProgramCounts, 2> programs_;
};
