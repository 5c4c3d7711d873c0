#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "modular.h"
#include "rules.h"

// The position of a process queue's ring and the slots it runs over, as a
// plain value. The queue's own operations work on it; the battle loop works on
// a copy for the whole of a run, so that it stays in registers, and writes it
// back at the end.
//
// The ring holds the waiting entries in slots head + 1 ... tail (modulo
// kCapacity), oldest first. head == tail means that nothing waits, so one
// slot always stays free: a ring of 8000 slots holds at most 7999 entries,
// and a push that would fill the last slot is dropped instead.
struct QueueRing {
  static constexpr std::uint32_t kCapacity = rules::kQueueCapacity;

  std::uint32_t* slots = nullptr;
  std::uint32_t head = 0;  // slot of the entry popped last
  std::uint32_t tail = 0;  // slot of the entry pushed last

  bool empty() const { return head == tail; }
  std::uint32_t size() const { return (tail + kCapacity - head) % kCapacity; }

  // Returns the oldest entry; something must be waiting.
  std::uint32_t take() {
    assert(!empty());
    head = advance(head);
    return slots[head];
  }

  // Stores value modulo `modulus`, or drops it when the ring is full.
  void push(std::uint32_t value, std::uint32_t modulus) {
    const std::uint32_t next = advance(tail);
    if (next == head) {
      return;
    }
    tail = next;
    slots[next] = reduceForPush(value, modulus);
  }

  // Drops every waiting entry; the next push goes into the slot after tail.
  void reset() { head = tail; }

  // The ring as the battle loop's windows see it (battle_loop.h): its slots,
  // the slot of its oldest entry, and a new position of its entries.
  static constexpr std::uint32_t slotCount() { return kCapacity; }
  std::uint32_t firstSlot() const { return advance(head); }
  void setEntries(std::uint32_t first, std::uint32_t count) {
    head = first == 0 ? kCapacity - 1 : first - 1;
    tail = (head + count) % kCapacity;
  }

  static std::uint32_t advance(std::uint32_t slot) {
    ++slot;
    return slot == kCapacity ? 0 : slot;
  }

  // value mod modulus. The engine pushes values below twice the core size,
  // the modulus, so a subtraction is all it usually takes.
  static std::uint32_t reduceForPush(std::uint32_t value, std::uint32_t modulus) {
    return reduce<ValueRange::Any>(value, modulus);
  }
};

// The waiting program counters of one program: a fixed ring of 32-bit
// addresses that never grows, each reduced modulo the size of the core that
// the queue serves. Owns its slots; neither copyable nor movable.
class ProcessQueue {
 public:
  static constexpr std::uint32_t kCapacity = QueueRing::kCapacity;

  // `modulus` (at least 1) is the core size.
  explicit ProcessQueue(std::uint32_t modulus) : modulus_(modulus) {
    assert(modulus != 0);
    ring_.slots = slots_.data();
  }
  ProcessQueue(const ProcessQueue&) = delete;
  ProcessQueue& operator=(const ProcessQueue&) = delete;

  void push(std::uint32_t value) { ring_.push(value, modulus_); }
  // The oldest entry, or 0 without any change when nothing waits.
  std::uint32_t pop() { return ring_.empty() ? 0 : ring_.take(); }
  void reset() { ring_.reset(); }

  bool empty() const { return ring_.empty(); }
  std::uint32_t size() const { return ring_.size(); }
  std::uint32_t modulus() const { return modulus_; }
  std::uint32_t head() const { return ring_.head; }
  std::uint32_t tail() const { return ring_.tail; }
  // The entry in a slot, waiting or not (index < kCapacity).
  std::uint32_t slot(std::uint32_t index) const { return slots_[index]; }

  QueueRing& ring() { return ring_; }

 private:
  std::uint32_t modulus_;
  QueueRing ring_;
  std::array<std::uint32_t, kCapacity> slots_{};
};
