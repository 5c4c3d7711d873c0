#include "recording.h"

#include <algorithm>
#include <cassert>
#include <sstream>

#include "match.h"
#include "rules.h"

namespace {

// The outcome lines that the emulator writes for this result.
std::vector<std::string> outcomeLines(const BattleResult& result, int programCount) {
  std::ostringstream text;
  writeOutcome(text, result, programCount);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::optional<RecordedRound> recordRound(const RecordingSetup& setup) {
  const std::size_t programCount = setup.programs.size();
  assert(programCount == 1 || programCount == 2);
  const std::unique_ptr<Core> core = Core::create(setup.coreSize);
  if (!core) {
    return std::nullopt;
  }
  RecordedRound round;
  Trace& trace = round.trace;
  trace.coreSize = setup.coreSize;
  for (std::size_t p = 0; p < programCount; ++p) {
    const PlacedProgram& program = setup.programs[p];
    core->load(program.words, program.loadAddress, static_cast<int>(p), program.startOffset);
    trace.starts.push_back(
        static_cast<std::uint32_t>((std::uint64_t{program.loadAddress} + program.startOffset) % setup.coreSize));
    for (std::size_t i = 0; i < program.words.size(); ++i) {
      const auto address = static_cast<std::uint32_t>((std::uint64_t{program.loadAddress} + i) % setup.coreSize);
      trace.loads.push_back({address, program.words[i], static_cast<std::uint8_t>(p)});
    }
  }

  const auto observe = [&](int program, const StepRecord& record) {
    TraceStep step;
    step.program = static_cast<std::uint8_t>(program);
    step.pc = record.pc;
    step.firstWrite = static_cast<std::uint32_t>(trace.writes.size());
    // A word written twice in one step is recorded once, with its last value.
    const auto* begin = record.writes.begin();
    for (std::size_t w = 0; w < record.writeCount; ++w) {
      const std::uint32_t address = record.writes[w];
      if (std::find(begin, begin + w, address) == begin + w) {
        trace.writes.push_back({address, core->word(address)});
      }
    }
    step.processes = core->queue(program).size();
    trace.steps.push_back(step);
  };
  round.outcome.result = core->runObserved(static_cast<int>(setup.first % programCount),
                                           static_cast<int>(programCount), rules::kCycleBudget, observe);
  const BattleResult& result = round.outcome.result;
  round.outcome.lines = outcomeLines(result, static_cast<int>(programCount));
  return round;
}
