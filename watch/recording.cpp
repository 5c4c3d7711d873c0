#include "recording.h"

#include <algorithm>
#include <cassert>

#include "core.h"
#include "rules.h"

namespace {

std::uint32_t waitingProcesses(const ProcessQueue& queue) {
  return (queue.tail() + queue.capacity() - queue.head()) % queue.capacity();
}

std::string programName(std::size_t queueIndex) { return "Program #" + std::to_string(queueIndex + 1); }

// The emulator's words for a round that ended with `alive` as given.
std::vector<std::string> outcomeLines(const RoundOutcome& outcome) {
  const std::size_t programCount = outcome.alive.size();
  const auto survivors = static_cast<std::size_t>(std::count(outcome.alive.begin(), outcome.alive.end(), true));
  std::vector<std::string> lines;
  if (programCount > 1 && survivors == 1) {
    for (std::size_t i = 0; i < programCount; ++i) {
      if (outcome.alive[i]) {
        lines.push_back(programName(i) + " has won the match!");
      }
    }
  } else if (survivors > 0) {
    if (programCount == 1) {
      lines.emplace_back("The match was a draw.");
    } else {
      std::string line = "The match was a draw between ";
      bool listed = false;
      for (std::size_t i = 0; i < programCount; ++i) {
        if (!outcome.alive[i]) {
          continue;
        }
        if (listed) {
          lines.push_back(line);
          line = "   and ";
        }
        line += programName(i);
        listed = true;
      }
      lines.push_back(line + ".");
    }
  }
  if (outcome.returned && programCount == 1) {
    lines.push_back("Result is: " + std::to_string(outcome.returnValue));
  }
  return lines;
}

}  // namespace

RecordedRound recordRound(const RecordingSetup& setup) {
  const std::size_t programCount = setup.programs.size();
  assert(programCount == 1 || programCount == 2);
  assert(setup.coreSize != 0);
  RecordedRound round;
  Trace& trace = round.trace;
  trace.coreSize = setup.coreSize;

  Core core;
  core.setSize(setup.coreSize);
  for (std::size_t p = 0; p < programCount; ++p) {
    const PlacedProgram& program = setup.programs[p];
    const std::uint32_t start = static_cast<std::uint32_t>(
        (std::uint64_t{program.loadAddress} + program.startOffset) % setup.coreSize);
    trace.starts.push_back(start);
    core.queues[p].reset();
    core.queues[p].push(start);
    for (std::size_t i = 0; i < program.words.size(); ++i) {
      const auto address = static_cast<std::uint32_t>((std::uint64_t{program.loadAddress} + i) % setup.coreSize);
      core.setWord(address, program.words[i]);
      trace.loads.push_back({address, program.words[i], static_cast<std::uint8_t>(p)});
    }
  }

  // The battle loop's rules: turns in queue order from `first`, a program
  // without a process passed over at no cost, one budget for all.
  std::size_t alive = programCount;
  std::int32_t budget = rules::kCycleBudget;
  std::size_t current = setup.first % programCount;
  StepWrites writes;
  while ((alive > 1 && programCount > 1) || (alive == 1 && programCount == 1)) {
    ProcessQueue& queue = core.queues[current];
    if (!queue.empty()) {
      --budget;
      TraceStep step;
      step.program = static_cast<std::uint8_t>(current);
      // The entry that the step pops.
      step.pc = queue.slot((queue.head() + 1) % queue.capacity());
      step.firstWrite = static_cast<std::uint32_t>(trace.writes.size());
      core.step(static_cast<int>(current), writes);
      // A word written twice in one step is recorded once, with its last value.
      for (std::size_t w = 0; w < writes.count; ++w) {
        const std::uint32_t address = writes.addresses[w];
        const auto* begin = writes.addresses.begin();
        if (std::find(begin, begin + w, address) == begin + w) {
          trace.writes.push_back({address, core.word(address)});
        }
      }
      step.processes = waitingProcesses(queue);
      trace.steps.push_back(step);
      if (queue.empty()) {
        --alive;
      }
    }
    current = (current + 1) % programCount;
    if (budget == 0) {
      break;
    }
  }

  RoundOutcome& outcome = round.outcome;
  for (std::size_t p = 0; p < programCount; ++p) {
    outcome.alive.push_back(!core.queues[p].empty());
  }
  outcome.returned = core.returned;
  outcome.returnValue = core.returnValue;
  outcome.executed = static_cast<std::uint32_t>(rules::kCycleBudget - budget);
  outcome.lines = outcomeLines(outcome);
  return round;
}
