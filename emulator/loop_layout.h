#pragma once

// The parts of the battle loop (battle_loop.h) that its cores lay out for
// it: the tables of handlers before the words, the windows of waiting
// processes, and the form of the loop that runs.

#include <cstddef>
#include <cstdint>

#include "instruction.h"
#include "pspace_view.h"

// The form of the battle loop that runs: chosen at every chunk by how many
// processes wait, or one form throughout, so that tests reach each.
enum class LoopForm { Chosen, Plain, LookAhead };

namespace loop_layout {

// A word's dispatch code: its bits from the B-mode up (opcode, modifier,
// both modes), which pick the loop's handler.
constexpr unsigned kCodeShift = 32 + layout::kBModeShift;
constexpr unsigned kCodes = 1u << (64 - kCodeShift);

// The loop has two forms, each with a table of its own handlers: two
// entries (one per program) for each dispatch code. The tables lie right
// before the core's words, the look-ahead form's nearer, so that the loop
// reaches its table from the words' address without a register of its own.
constexpr std::size_t kForms = 2;
constexpr std::size_t kTableBytes = 2 * std::size_t{kCodes} * sizeof(void*);
constexpr std::size_t kTablesBytes = kForms * kTableBytes;
constexpr std::size_t tableOffset(bool lookAhead) { return (lookAhead ? 1 : 2) * kTableBytes; }
// The counted form of the loop (battle_counts.h), which only battles that
// count run, has its table before the other two, and before that lie the
// marks of the counts, one byte per word, and their header: the counted
// form reaches them all from the words' address and the core's size. They
// stay zero pages, untouched, in a core that counts no battle. The forms'
// flags of dispatch_codes.h count the counted form as a third form.
constexpr std::size_t kCountedForm = 2;
constexpr std::size_t kFormTables = 3;
constexpr std::size_t kCountedTableOffset = kTablesBytes + kTableBytes;
constexpr std::size_t kCountHeaderBytes = 128;
constexpr std::size_t countingBytes(std::uint32_t words) {
  return kCountHeaderBytes + std::size_t{words} + kTableBytes;
}

// Cores of at least kTrackedCoreWords words track their writes: every
// write marks its chunk of 2^kWrittenChunkShift words, so that clearing the
// core zeroes only the marked chunks and a round in a huge core does not pay
// for clearing all of it. The plain step and the loop both mark them.
inline constexpr std::uint32_t kTrackedCoreWords = 1u << 17;
inline constexpr std::uint32_t kWrittenChunkShift = 11;

// The steps of each program in one chunk of the loop, at most.
constexpr std::uint32_t kChunk = 4096;

// The entries of each of the loop's two windows of waiting processes for
// programs that may have `mostWaiting` processes: each step of a chunk
// pushes at most two entries, and the slot after the last entry is read.
// Rounded up to whole pages, so that the same entry of both windows shares
// its address bits below 4096.
constexpr std::size_t kPageEntries = 4096 / sizeof(std::uint32_t);
constexpr std::size_t windowEntries(std::uint32_t mostWaiting) {
  const std::size_t least = std::size_t{mostWaiting} + 2 * std::size_t{kChunk} + 1;
  return (least + kPageEntries - 1) / kPageEntries * kPageEntries;
}

}  // namespace loop_layout
