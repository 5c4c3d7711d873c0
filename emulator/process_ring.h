#pragma once

// The waiting processes of one program, for both rule sets: a ring of
// slotCount slots that holds at most `most` entries, its rule set's
// capacity rule. Under Zunak's rules a queue is a ring of 8000 slots of
// which one always stays free (most = 7999, process_queue.h); under the '94 rules
// a ring holds exactly the settings' number of processes (most = slotCount).
// A push onto a full ring is dropped. A plain value over slots it does not
// own, so that the cores and the battle loop's windows (battle_loop.h) can
// work on it directly.

#include <cassert>
#include <cstdint>

struct ProcessRing {
  std::uint32_t* slots = nullptr;
  std::uint32_t slotCount = 0;
  std::uint32_t most = 0;
  std::uint32_t first = 0;  // slot of the oldest entry
  std::uint32_t count = 0;  // entries waiting

  bool empty() const { return count == 0; }
  std::uint32_t size() const { return count; }
  // The slot after `slot`.
  std::uint32_t advance(std::uint32_t slot) const { return slot + 1 == slotCount ? 0 : slot + 1; }

  // Returns the oldest entry; something must be waiting.
  std::uint32_t take() {
    assert(!empty());
    const std::uint32_t value = slots[first];
    first = advance(first);
    --count;
    return value;
  }
  // Adds an entry, or drops it when the ring holds `most`.
  void push(std::uint32_t value) {
    if (count == most) {
      return;
    }
    std::uint32_t at = first + count;
    if (at >= slotCount) {
      at -= slotCount;
    }
    slots[at] = value;
    ++count;
  }
  // Drops every waiting entry; the next push goes into the slot after the
  // last one pushed.
  void reset() {
    first = (first + count) % slotCount;
    count = 0;
  }

  // A new position of the entries, after the battle loop's windows.
  void setEntries(std::uint32_t firstSlot, std::uint32_t entries) {
    first = firstSlot;
    count = entries;
  }
};
