#pragma once

// A program's P-space as the steps of the '94 rules see it.

#include <cstdint>

// `size` cells (none when size is 0), of which cell 0 is `*result`, what the
// program's last round left there, and the others `cells[1 ... size - 1]`.
// Owned by the match.
struct PSpaceView {
  std::uint32_t* cells = nullptr;
  std::uint32_t* result = nullptr;
  std::uint32_t size = 0;

  // Cell `index` modulo the size; without a P-space a load gives 0 and a
  // store is dropped.
  std::uint32_t load(std::uint32_t index) const {
    if (size == 0) return 0;
    const std::uint32_t cell = index % size;
    return cell == 0 ? *result : cells[cell];
  }
  void store(std::uint32_t index, std::uint32_t value) const {
    if (size == 0) return;
    const std::uint32_t cell = index % size;
    (cell == 0 ? *result : cells[cell]) = value;
  }
};
