/*
 * Checks that a battle's warriors fit the core, then draws their load addresses from the caller's
 * generator, which placeMelee expects only after meleeFault has returned nothing.
 */
#include "melee_placement.h"

std::optional<std::string> meleeFault(std::uint32_t warriors, std::uint32_t coreSize, std::uint32_t minDistance) {
  if (warriors == 0 || warriors > kMostWarriors) {
    return std::to_string(warriors) + " warriors: a battle takes 1 to " + std::to_string(kMostWarriors);
  }
  // Multiplied in 64 bits, as a 32-bit product could wrap to a small number and pass.
  if (warriors >= 3 && std::uint64_t{warriors} * minDistance > coreSize) {
    return std::to_string(warriors) + " warriors kept " + std::to_string(minDistance) +
           " words apart do not fit a core of " + std::to_string(coreSize) + " words";
  }
  return std::nullopt;
}

std::vector<std::uint32_t> placeMelee(Placement& random, std::uint32_t warriors, std::uint32_t coreSize,
                                      std::uint32_t minDistance) {
  std::vector<std::uint32_t> places =
      placeMeleeWith([&random] { return random.next(); }, warriors, coreSize, minDistance);
  // Changes a place only when minDistance is 0: the draws then span 0 ... coreSize, and coreSize
  // itself becomes address 0.
  for (std::uint32_t& place : places) {
    place %= coreSize;
  }
  return places;
}
