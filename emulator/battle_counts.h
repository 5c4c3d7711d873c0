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
// A count costs the test of a byte at each step and at each write, and more
// only where the byte is marked for the first time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "loop_layout.h"
#include "step_inline.h"

// One program's counts of a battle.
struct ProgramCounts {
  std::uint32_t executed = 0;  // distinct addresses
  std::uint32_t written = 0;   // distinct addresses
  std::uint64_t created = 0;   // processes its SPLs added
  std::uint32_t most = 1;      // processes at once, at most
};
using BattleCounts = std::array<ProgramCounts, 2>;

// While a battle is counted, its programs are counted by slot: slot 0 is
// the battle's first mover, as it is the battle loop's program 0. The
// marks hold one byte for each address of the core, with a bit for each
// slot's execution and one for each slot's write. They lie in the core's
// memory before the counted loop's table (loop_layout.h), after the
// CountHeader, so that the counted loop reaches them from the words'
// address, without a register of their own.
namespace counting {

constexpr std::uint8_t executedBit(int slot) { return static_cast<std::uint8_t>(1u << slot); }
constexpr std::uint8_t writtenBit(int slot) { return static_cast<std::uint8_t>(4u << slot); }

struct CountHeader {
  std::uint32_t* touched;  // the addresses whose byte was first marked, in order
  std::uint32_t touchedCount;
  std::array<std::uint32_t, 2> most;     // by slot
  std::array<std::uint64_t, 2> created;  // by slot
};
static_assert(sizeof(CountHeader) <= loop_layout::kCountHeaderBytes / 2);

// The marks of a core's words lie right before the counted loop's table,
// the byte of address a at marks[-1 - a], so that the loop reaches it from
// the words' address alone; the header lies before the byte of the last
// address.
template <class Word>
STEP_INLINE std::uint8_t* marksOf(Word* words) {
  return reinterpret_cast<std::uint8_t*>(words) - loop_layout::kCountedTableOffset;
}
STEP_INLINE std::uint8_t& byteOf(std::uint8_t* marks, std::uint32_t address) {
  return marks[-1 - static_cast<std::ptrdiff_t>(address)];
}
STEP_INLINE CountHeader& headerOf(std::uint8_t* marks, std::uint32_t size) {
  // On a cache line of its own, within kCountHeaderBytes of that byte.
  const auto at = reinterpret_cast<std::uintptr_t>(marks - std::size_t{size} - loop_layout::kCountHeaderBytes / 2);
  return *reinterpret_cast<CountHeader*>(at & ~std::uintptr_t{63});
}
// The counted loop's table, before the words.
template <class Word>
STEP_INLINE void** countedTableOf(Word* words) {
  return reinterpret_cast<void**>(reinterpret_cast<char*>(words) - loop_layout::kCountedTableOffset);
}

// Marks `address` with `bit`, in the marks of a core of `size` words.
STEP_INLINE void mark(std::uint8_t* marks, std::uint32_t size, std::uint32_t address, std::uint8_t bit) {
  if ((byteOf(marks, address) & bit) == 0) [[unlikely]] {
    // The byte's address found again, so that the test above keeps no
    // register for it: the loop's steps have none to spare.
    asm("" : "+r"(address));
    std::uint8_t& marked = byteOf(marks, address);
    if (marked == 0) {
      CountHeader& header = headerOf(marks, size);
      header.touched[header.touchedCount++] = address;
    }
    marked = static_cast<std::uint8_t>(marked | bit);
  }
}
// After an SPL of `slot` that added a process, leaving `processes`.
STEP_INLINE void split(std::uint8_t* marks, std::uint32_t size, int slot, std::uint32_t processes) {
  CountHeader& header = headerOf(marks, size);
  const auto s = static_cast<std::size_t>(slot);
  ++header.created[s];
  header.most[s] = processes > header.most[s] ? processes : header.most[s];
}

// The list of touched addresses of a core's counts, which readies its
// header, for one battle at a time.
class CountMemory {
 public:
  // Null when the memory cannot be had.
  static std::unique_ptr<CountMemory> create(std::uint8_t* marks, std::uint32_t size);

  // Hands the counts of the battle since the last finish to `counts`, by
  // program, the first mover's from slot 0, and clears them for the next.
  void finish(int firstMover, BattleCounts& counts);

 private:
  CountMemory(std::uint8_t* marks, std::uint32_t size, std::unique_ptr<std::uint32_t[]> touched);

  std::uint8_t* const marks_;
  const std::uint32_t size_;
  const std::unique_ptr<std::uint32_t[]> touched_;
};

}  // namespace counting
