#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "modular.h"
#include "process_ring.h"
#include "rules.h"
#include "step_inline.h"

// The waiting program counters of one program, under either rule set: a
// fixed ring of 32-bit addresses that never grows, each pushed reduced modulo
// the size of the core that the queue serves. Neither copyable nor movable.
//
// Under Zunak's rules the queue owns its slots: the ring holds the waiting
// entries in slots head + 1 ... tail (modulo kCapacity), oldest first.
// head == tail means that nothing waits, so one slot always stays free: a
// ring of 8000 slots holds at most 7999 entries, and a push that would fill
// the last slot is dropped instead. Under the '94 rules the queue holds
// exactly the settings' number of processes, in slots that its core lays
// out (loop_memory.h).
class ProcessQueue {
 public:
  static constexpr std::uint32_t kCapacity = rules::kQueueCapacity;
  static constexpr std::uint32_t kMostEntries = kCapacity - 1;

  // Zunak's rules' queue; `modulus` (at least 1) is the core size.
  explicit ProcessQueue(std::uint32_t modulus) : modulus_(modulus) {
    assert(modulus != 0);
    ring_.slots = slots_.data();
    ring_.slotCount = kCapacity;
    ring_.most = kMostEntries;
    ring_.first = 1;  // the first push goes to slot 1
  }
  // The '94 rules' queue of `most` (at least 1) entries in `slots`, which
  // has room for them.
  ProcessQueue(std::uint32_t modulus, std::uint32_t* slots, std::uint32_t most) : modulus_(modulus) {
    assert(modulus != 0 && most != 0);
    ring_.slots = slots;
    ring_.slotCount = most;
    ring_.most = most;
  }
  ProcessQueue(const ProcessQueue&) = delete;
  ProcessQueue& operator=(const ProcessQueue&) = delete;

  void push(std::uint32_t value) { ring_.push(reduceForPush(value, modulus_)); }
  // The oldest entry, or 0 without any change when nothing waits.
  std::uint32_t pop() { return ring_.empty() ? 0 : ring_.take(); }
  void reset() { ring_.reset(); }

  bool empty() const { return ring_.empty(); }
  std::uint32_t size() const { return ring_.size(); }
  std::uint32_t modulus() const { return modulus_; }
  // The slot of the entry popped last, and of the entry pushed last.
  std::uint32_t head() const { return ring_.first == 0 ? ring_.slotCount - 1 : ring_.first - 1; }
  std::uint32_t tail() const { return (head() + ring_.count) % ring_.slotCount; }
  // The entry in a slot, waiting or not (index below the ring's slots).
  std::uint32_t slot(std::uint32_t index) const { return ring_.slots[index]; }
  // The waiting entries, oldest first.
  std::vector<std::uint32_t> entries() const {
    std::vector<std::uint32_t> waiting;
    for (std::uint32_t k = 0, at = ring_.first; k < ring_.count; ++k, at = ring_.advance(at)) {
      waiting.push_back(ring_.slots[at]);
    }
    return waiting;
  }
  // Drops every entry and starts the ring at its first slot.
  void restart() { ring_.setEntries(0, 0); }

  ProcessRing& ring() { return ring_; }

  // value mod modulus. The engine pushes values below twice the core size,
  // the modulus, so a subtraction is all it usually takes.
  static std::uint32_t reduceForPush(std::uint32_t value, std::uint32_t modulus) {
    return reduce<ValueRange::Any>(value, modulus);
  }

 private:
  std::uint32_t modulus_;
  ProcessRing ring_;
  std::array<std::uint32_t, kCapacity> slots_{};
};

// A queue's ring as the Queue of the execution headers' plain step. Under
// Zunak's rules a step may push an address up to twice the core size, which
// the push reduces (kReducePushes); under the '94 rules every address is a
// residue already. A push onto a full ring is dropped.
template <bool kReducePushes>
struct RingQueue {
  ProcessRing* ring;
  std::uint32_t modulus;

  STEP_INLINE void push(std::uint32_t address) const {
    ring->push(kReducePushes ? ProcessQueue::reduceForPush(address, modulus) : address);
  }
  STEP_INLINE void pushUnlessFull(std::uint32_t address) const { push(address); }
  STEP_INLINE void dropAll() const { ring->reset(); }
  STEP_INLINE bool empty() const { return ring->empty(); }
};
