/*
 * Turns the marks that a counted battle leaves in a core's memory into totals for each program.
 * The object owns the list of touched addresses, while the marks and the header that points to the
 * list lie in memory it is only given. finish reads the marks and clears them, so one object
 * serves battle after battle.
 */
#include "battle_counts.h"

#include <cstring>
#include <new>

namespace counting {

std::unique_ptr<CountMemory> CountMemory::create(std::uint8_t* marks, std::uint32_t size) {
  // One entry an address is enough: an address is listed only when its byte leaves zero.
  std::unique_ptr<std::uint32_t[]> touched(new (std::nothrow) std::uint32_t[size]);
  if (!touched) {
    return nullptr;
  }
  return std::unique_ptr<CountMemory>(new (std::nothrow) CountMemory(marks, size, std::move(touched)));
}

// The mark bytes must already be zero, as only the header is set here.
CountMemory::CountMemory(std::uint8_t* marks, std::uint32_t size, std::unique_ptr<std::uint32_t[]> touched)
    : marks_(marks), size_(size), touched_(std::move(touched)) {
  CountHeader& header = headerOf(marks_, size_);
  header.touched = touched_.get();
  header.touchedCount = 0;
  header.most = {1, 1};
  header.created = {0, 0};
}

void CountMemory::finish(int firstMover, BattleCounts& counts) {
  CountHeader& header = headerOf(marks_, size_);
  std::array<ProgramCounts, 2> bySlot{};
  // For 8000 words, 500 touched addresses follow the list and 501 scan the bytes. The 64-bit
  // product cannot wrap.
  if (std::uint64_t{header.touchedCount} * 16 > size_) {
    // Marks on many of the words (an imp's): all the bytes, eight at a
    // time, are counted and cleared faster than the list is followed.
    std::uint8_t* const first = marks_ - size_;
    std::size_t at = 0;
    for (; at + 8 <= size_; at += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, first + at, sizeof eight);
      for (int slot = 0; slot < 2; ++slot) {
        const auto bits = [&](std::uint8_t bit) {
          // The product repeats the bit in all eight bytes, so the population count is the number
          // of marked addresses.
          return static_cast<std::uint32_t>(__builtin_popcountll(eight & (0x0101010101010101u * bit)));
        };
        bySlot[static_cast<std::size_t>(slot)].executed += bits(executedBit(slot));
        bySlot[static_cast<std::size_t>(slot)].written += bits(writtenBit(slot));
      }
    }
    for (; at < size_; ++at) {
      for (int slot = 0; slot < 2; ++slot) {
        bySlot[static_cast<std::size_t>(slot)].executed += (first[at] & executedBit(slot)) != 0 ? 1 : 0;
        bySlot[static_cast<std::size_t>(slot)].written += (first[at] & writtenBit(slot)) != 0 ? 1 : 0;
      }
    }
    std::memset(first, 0, size_);
  } else {
    for (std::uint32_t k = 0; k < header.touchedCount; ++k) {
      std::uint8_t& marked = byteOf(marks_, header.touched[k]);
      for (int slot = 0; slot < 2; ++slot) {
        bySlot[static_cast<std::size_t>(slot)].executed += (marked & executedBit(slot)) != 0 ? 1 : 0;
        bySlot[static_cast<std::size_t>(slot)].written += (marked & writtenBit(slot)) != 0 ? 1 : 0;
      }
      marked = 0;
    }
  }
  for (std::size_t slot = 0; slot < 2; ++slot) {
    bySlot[slot].created = header.created[slot];
    bySlot[slot].most = header.most[slot];
  }
  const auto first = static_cast<std::size_t>(firstMover);
  // With firstMover 1, slot 0 goes to counts[1] and slot 1 to counts[0].
  counts[first] = bySlot[0];
  counts[1 - first] = bySlot[1];
  header.touchedCount = 0;
  header.most = {1, 1};
  header.created = {0, 0};
}

}  // namespace counting
