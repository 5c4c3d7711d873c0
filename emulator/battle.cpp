// The battle's outcome and scores; the turns themselves are in step.cpp.

#include <cassert>
#include <string>

#include "reporter.h"
#include "core.h"

namespace {

// Queues count from 0 but messages from 1, so queue 0 is "Program #1".
std::string programName(std::size_t queueIndex) { return "Program #" + std::to_string(queueIndex + 1); }

}  // namespace

std::int32_t Core::runBattle(std::int32_t first, std::int32_t programCount) {
  // Cleared before the turns, so that a result left by an earlier battle is not printed below.
  returned = false;
  returnValue = 0;
  const Turns turns = runTurns(first, programCount, kCycleBudget);
  const std::int32_t alive = turns.alive;
  const auto count = static_cast<std::size_t>(programCount);

  if (alive <= 0) {
    // A lone program that runs out of processes is no failure, so its run ends without this
    // message.
    if (programCount > 1) {
      reportFailure({"Error calculating battle outcome! ALL Warriors have died!"});
    }
  } else if (alive == 1 && programCount > 1) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!queues[i].empty()) {
        printLine(programName(i) + " has won the match!");
      }
    }
  } else {
    // Budget spent with programs still alive. The listing names every program
    // still alive, one per line after the first.
    std::string line = "The match was a draw";
    if (programCount > 1) {
      line += " between ";
      std::int32_t listed = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (queues[i].empty()) {
          continue;
        }
        if (listed > 0) {
          line += "\n   and ";
        }
        line += programName(i);
        ++listed;
      }
    }
    printLine(line + ".");
  }

  if (returned && programCount == 1) {
    printLine("Result is: " + std::to_string(returnValue));
  }

  if (alive > 0) {
    // Integer division drops the remainder: of two programs, a sole survivor gets (4 - 1) / 1 = 3,
    // two survivors get 3 / 2 = 1 each, and a lone program gets 0. The check above keeps the
    // divisor from being zero.
    const std::int32_t share = (programCount * programCount - 1) / alive;
    for (std::size_t i = 0; i < count; ++i) {
      if (!queues[i].empty()) {
        scores[i] += share;
      }
    }
  }
  return 80000 - turns.remainingBudget;
}
