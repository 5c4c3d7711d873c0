#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "modular.h"
#include "process_ring.h"
#include "rules.h"

// The waiting program counters of one program under the object format's
// rules: a fixed ring of 32-bit addresses that never grows, each reduced
// modulo the size of the core that the queue serves. Owns its slots; neither
// copyable nor movable.
//
// The ring holds the waiting entries in slots head + 1 ... tail (modulo
// kCapacity), oldest first. head == tail means that nothing waits, so one
// slot always stays free: a ring of 8000 slots holds at most 7999 entries,
// and a push that would fill the last slot is dropped instead.
class ProcessQueue {
 public:
  static constexpr std::uint32_t kCapacity = rules::kQueueCapacity;
  static constexpr std::uint32_t kMostEntries = kCapacity - 1;

  // `modulus` (at least 1) is the core size.
  explicit ProcessQueue(std::uint32_t modulus) : modulus_(modulus) {
    assert(modulus != 0);
    ring_.slots = slots_.data();
    ring_.slotCount = kCapacity;
    ring_.most = kMostEntries;
    ring_.first = 1;  // the first push goes to slot 1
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
  std::uint32_t head() const { return ring_.first == 0 ? kCapacity - 1 : ring_.first - 1; }
  std::uint32_t tail() const { return (head() + ring_.count) % kCapacity; }
  // The entry in a slot, waiting or not (index < kCapacity).
  std::uint32_t slot(std::uint32_t index) const { return slots_[index]; }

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
