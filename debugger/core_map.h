#pragma once

// The debugger's map of the core: a compact grid in which each cell stands
// for a run of words, showing who last wrote them and where processes wait.
//
//   .  no word of the run was written since the core was cleared
//   1  Program #1 wrote the last of its written words (2: Program #2)
//   +  a word of the run was put in by hand
//   *  a process of either program waits on a word of the run
//
// With colour, a cell's background is its writer's colour and a process
// shows as '*' on it. Each line starts with the first address it shows.

#include <cstdint>
#include <string>
#include <vector>

struct CoreMapView {
  std::size_t coreSize = 0;
  const std::vector<std::uint8_t>& writer;            // RoundHistory::writer()
  const std::vector<std::vector<std::uint32_t>>& queues;  // each program's waiting addresses
  std::uint32_t from = 0;                             // the first word shown
  std::uint32_t to = 0;                               // the last, going round the core from `from`
  bool colour = false;
};

std::vector<std::string> drawCoreMap(const CoreMapView& view);
