/*
 * Draws a stretch of the core as text, at most 32 rows of 64 cells. It first works out how many
 * words share a cell, then marks the cells in which processes wait, and last walks the cells in
 * order, starting a new line every 64. Offsets count from view.from, so a stretch may run past the
 * end of the core to address 0.
 */
#include "core_map.h"

#include <algorithm>

#include "round_history.h"

namespace {

constexpr std::size_t kColumns = 64;
constexpr std::size_t kMostRows = 32;

}  // namespace

std::vector<std::string> drawCoreMap(const CoreMapView& view) {
  const std::size_t size = view.coreSize;
  // Both ends count, and adding `size` keeps the subtraction from going below 0: in a core of
  // 8000, 7990 to 9 gives 19 + 1 = 20 words.
  const std::size_t span = (view.to + size - view.from) % size + 1;
  // Words per cell: as few as let the grid fit its rows.
  const std::size_t perCell = std::max<std::size_t>(1, (span + kColumns * kMostRows - 1) / (kColumns * kMostRows));
  // A whole core of 8000 words gets 4 words a cell, so 2000 cells in 32 rows. The last cell may
  // stand for fewer words.
  const std::size_t cells = (span + perCell - 1) / perCell;
  std::vector<bool> process(cells, false);
  for (const std::vector<std::uint32_t>& queue : view.queues) {
    for (const std::uint32_t address : queue) {
      const std::size_t offset = (address + size - view.from) % size;
      if (offset < span) {
        process[offset / perCell] = true;
      }
    }
  }
  const std::size_t width = std::to_string(size - 1).size();
  std::vector<std::string> lines;
  lines.push_back("Words " + std::to_string(view.from) + " to " + std::to_string(view.to) + ", " +
                  std::to_string(perCell) + (perCell == 1 ? " word" : " words") +
                  " a cell (. unwritten, 1 2 the last writer, + set by hand, * a process):");
  std::string line;
  for (std::size_t cell = 0; cell < cells; ++cell) {
    if (cell % kColumns == 0) {
      if (!line.empty()) {
        lines.push_back(line + (view.colour ? "\x1b[0m" : ""));
      }
      const std::string first = std::to_string((view.from + cell * perCell) % size);
      line = std::string(width - first.size(), ' ') + first + " ";
    }
    // Later words of the run replace earlier ones, so the writer of the highest written offset
    // decides the mark, not the most recent write.
    std::uint8_t owner = RoundHistory::kNobody;
    for (std::size_t w = 0; w < perCell && cell * perCell + w < span; ++w) {
      const std::uint8_t writer = view.writer[(view.from + cell * perCell + w) % size];
      if (writer != RoundHistory::kNobody) {
        owner = writer;
      }
    }
    char mark = owner == RoundHistory::kNobody ? '.' : owner == RoundHistory::kByHand ? '+' : static_cast<char>('1' + owner);
    if (process[cell]) {
      mark = '*';
    }
    if (view.colour) {
      // Background by the writer: none, red, blue, yellow for a hand's word.
      const char* background = owner == RoundHistory::kNobody ? "\x1b[0m"
                               : owner == RoundHistory::kByHand ? "\x1b[43m"
                               : owner == 0                   ? "\x1b[41m"
                                                              : "\x1b[44m";
      line += background;
      line += mark == '*' ? '*' : owner == RoundHistory::kNobody ? '.' : ' ';
    } else {
      line += mark;
    }
  }
  if (!line.empty()) {
    lines.push_back(line + (view.colour ? "\x1b[0m" : ""));
  }
  return lines;
}
