#include "battle_counts.h"

#include <new>

namespace counting {

std::unique_ptr<CountMemory> CountMemory::create(std::uint8_t* marks, std::uint32_t size) {
  std::unique_ptr<std::uint32_t[]> touched(new (std::nothrow) std::uint32_t[size]);
  if (!touched) {
    return nullptr;
  }
  return std::unique_ptr<CountMemory>(new (std::nothrow) CountMemory(marks, size, std::move(touched)));
}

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
  for (std::uint32_t k = 0; k < header.touchedCount; ++k) {
    std::uint8_t& marked = byteOf(marks_, header.touched[k]);
    for (int slot = 0; slot < 2; ++slot) {
      bySlot[static_cast<std::size_t>(slot)].executed += (marked & executedBit(slot)) != 0 ? 1 : 0;
      bySlot[static_cast<std::size_t>(slot)].written += (marked & writtenBit(slot)) != 0 ? 1 : 0;
    }
    marked = 0;
  }
  for (std::size_t slot = 0; slot < 2; ++slot) {
    bySlot[slot].created = header.created[slot];
    bySlot[slot].most = header.most[slot];
  }
  const auto first = static_cast<std::size_t>(firstMover);
  counts[first] = bySlot[0];
  counts[1 - first] = bySlot[1];
  header.touchedCount = 0;
  header.most = {1, 1};
  header.created = {0, 0};
}

}  // namespace counting
