#include "battle_counts.h"

BattleCounts::BattleCounts(std::uint32_t coreSize)
    : coreSize_(coreSize),
      marks_(std::make_unique<std::uint8_t[]>(2 * std::size_t{coreSize})),
      touched_(std::make_unique_for_overwrite<std::uint32_t[]>(2 * std::size_t{coreSize})) {
  for (std::size_t p = 0; p < 2; ++p) {
    programs_[p].marks = marks_.get() + p * coreSize_;
    programs_[p].touched = touched_.get() + p * coreSize_;
  }
}

void BattleCounts::start() {
  for (ProgramCounts& counts : programs_) {
    for (std::uint32_t k = 0; k < counts.touchedCount; ++k) {
      counts.marks[counts.touched[k]] = 0;
    }
    counts.touchedCount = 0;
    counts.created = 0;
    counts.most = 1;
  }
}

std::uint32_t BattleCounts::tally(int program, std::uint8_t bit) const {
  const ProgramCounts& counts = programs_[static_cast<std::size_t>(program)];
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < counts.touchedCount; ++k) {
    count += (counts.marks[counts.touched[k]] & bit) != 0 ? 1 : 0;
  }
  return count;
}
