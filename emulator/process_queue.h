#pragma once

#include <cassert>
#include <cstdint>
#include <memory>

#include "emulator_state.h"

// The position and flags of a process queue's ring, as a plain value. The
// queue's own operations work on it; the battle loop works on a copy for the
// whole of a run, so that it stays in registers, and writes it back at the end.
//
// The ring holds the waiting entries in slots head + 1 ... tail (modulo
// capacity), oldest first. head == tail means that nothing waits, so one slot
// always stays free: a ring of 8000 slots holds at most 7999 entries, and a
// push that would fill the last slot is dropped instead.
struct QueueRing {
  bool empty = true;
  // The most recent push found no free slot. Only informational: nothing
  // reads it but the tests.
  bool full = false;
  std::uint32_t head = 0;  // slot of the entry popped last
  std::uint32_t tail = 0;  // slot of the entry pushed last
  std::uint32_t* slots = nullptr;
  std::uint32_t capacity = 0;

  // Returns the oldest entry, or 0 without any change when nothing waits.
  std::uint32_t pop() {
    if (empty) {
      return 0;
    }
    full = false;
    head = advance(head);
    empty = head == tail;
    return slots[head];
  }

  // Stores value modulo `modulus`, or drops it when the ring is full.
  void push(std::uint32_t value, std::uint32_t modulus) {
    const std::uint32_t next = advance(tail);
    if (next == head) {
      full = true;
      empty = false;
      return;
    }
    tail = next;
    slots[next] = reduceForPush(value, modulus);
    empty = false;
  }

  // Drops every waiting entry; the next push goes into the slot after tail.
  void reset() {
    head = tail;
    full = false;
    empty = true;
  }

  std::uint32_t advance(std::uint32_t slot) const {
    ++slot;
    return slot == capacity ? 0 : slot;
  }

  // value mod modulus. The engine pushes values below twice the core size,
  // which is the modulus during a run, so one subtraction is all it takes.
  static std::uint32_t reduceForPush(std::uint32_t value, std::uint32_t modulus) {
    assert(modulus != 0);
    if (value >= modulus) {
      value -= modulus;
      if (value >= modulus) [[unlikely]] {
        value %= modulus;
      }
    }
    return value;
  }
};

// The waiting program counters of one program: a fixed ring of 32-bit
// addresses that never grows. Owns its slots; neither copyable nor movable.
class ProcessQueue {
 public:
  // Allocates the slots; if that fails the process ends with "Error
  // allocating memory for queue".
  explicit ProcessQueue(std::uint32_t capacity);
  ProcessQueue(const ProcessQueue&) = delete;
  ProcessQueue& operator=(const ProcessQueue&) = delete;

  // Every pushed value is reduced modulo activeCoreSize.
  void push(std::uint32_t value) { ring_.push(value, activeCoreSize); }
  std::uint32_t pop() { return ring_.pop(); }
  void reset() { ring_.reset(); }

  bool empty() const { return ring_.empty; }
  bool full() const { return ring_.full; }
  std::uint32_t head() const { return ring_.head; }
  std::uint32_t tail() const { return ring_.tail; }
  std::uint32_t capacity() const { return ring_.capacity; }
  // The entry in a slot, waiting or not (slot < capacity).
  std::uint32_t slot(std::uint32_t index) const { return ring_.slots[index]; }

 private:
  friend class Core;

  std::unique_ptr<std::uint32_t[]> storage_;
  QueueRing ring_;
};
