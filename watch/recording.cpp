/*
 * Plays one round on an emulator core and records it as a trace: the loaded words, then each step
 * with the words it wrote, then the outcome. Both recorders pass the core an observer that turns
 * each step record into a trace step through addStep, reading the written words from the core at
 * that moment. The '94 recorder must first bring a match to the wanted round, and it also follows
 * the changes in the warriors' P-space.
 */
#include "recording.h"

#include <algorithm>
#include <cassert>
#include <span>
#include <sstream>

#include "decoded_instruction.h"
#include "match.h"
#include "match94.h"
#include "modular.h"
#include "rules.h"

namespace {

// The outcome lines that the emulator writes for this result.
std::vector<std::string> outcomeLines(const BattleResult& result, int programCount) {
  // writeOutcome only writes to a stream, so its text is caught in memory and split at the line
  // ends.
  std::ostringstream text;
  writeOutcome(text, result, programCount);
  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Puts each program's words and first pc into the trace, as the core loads
// them in queue order.
void addLoads(Trace& trace, std::uint32_t coreSize, std::span<const PlacedProgram> programs) {
  trace.coreSize = coreSize;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const PlacedProgram& program = programs[p];
    // Added in 64 bits so that the sum cannot wrap before it is reduced. In a core of 8000, load
    // address 7998 and offset 3 give 8001, which is address 1.
    trace.starts.push_back(
        residue(std::uint64_t{program.loadAddress} + program.startOffset, coreSize));
    for (std::size_t i = 0; i < program.words.size(); ++i) {
      const std::uint32_t address = residue(std::uint64_t{program.loadAddress} + i, coreSize);
      trace.loads.push_back({address, program.words[i], static_cast<std::uint8_t>(p)});
    }
  }
}

// Adds one step that `program` made to the trace: its pc, the words it
// wrote as `wordAt` reads them now, and its process count afterwards.
template <class WordAt>
void addStep(Trace& trace, int program, const StepRecord& record, std::uint32_t processes, const WordAt& wordAt) {
  TraceStep step;
  step.program = static_cast<std::uint8_t>(program);
  step.pc = record.pc;
  // Taken before this step's writes are appended: they run from here to the next step's
  // firstWrite, or to the end of the list for the last step. A step without writes has an empty
  // range.
  step.firstWrite = static_cast<std::uint32_t>(trace.writes.size());
  // A word written twice in one step is recorded once, with its last value.
  const auto* begin = record.writes.begin();
  for (std::size_t w = 0; w < record.writeCount; ++w) {
    const std::uint32_t address = record.writes[w];
    // Looks only at the entries before this one. Writes to 5, 9 and 5 are recorded as 5 and 9, and
    // both hold the word that the core has now.
    if (std::find(begin, begin + w, address) == begin + w) {
      trace.writes.push_back({address, wordAt(address)});
    }
  }
  step.processes = processes;
  trace.steps.push_back(step);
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
  for (std::size_t p = 0; p < programCount; ++p) {
    const PlacedProgram& program = setup.programs[p];
    core->load(program.words, program.loadAddress, static_cast<int>(p), program.startOffset);
  }
  addLoads(trace, setup.coreSize, setup.programs);

  // The words must be read during the step's own call, because a later step may overwrite them.
  const auto observe = [&](int program, const StepRecord& record) {
    addStep(trace, program, record, static_cast<std::uint32_t>(core->queue(program).size()),
            [&](std::uint32_t address) { return core->word(address); });
  };
  // The remainder makes any value of first a valid queue index: with one program it is 0, with two
  // it alternates.
  round.outcome.result = core->runObserved(static_cast<int>(setup.first % programCount),
                                           static_cast<int>(programCount), rules::kCycleBudget, observe);
  const BattleResult& result = round.outcome.result;
  round.outcome.lines = outcomeLines(result, static_cast<int>(programCount));
  return round;
}

namespace {

// What a warrior's P-space reads now, cell by cell.
std::vector<std::uint32_t> pSpaceCells(const MatchPSpace& pSpace, int warrior) {
  std::vector<std::uint32_t> cells(pSpace.size());
  for (std::uint32_t i = 0; i < pSpace.size(); ++i) {
    cells[i] = pSpace.cell(warrior, i);
  }
  return cells;
}

constexpr auto kStp = static_cast<unsigned>(Opcode94::STP);

}  // namespace

// Brings the match to setup.round, either by skipping or by playing the earlier rounds, and then
// records that round. Returns nothing when the core cannot be created or when setup.stop is set
// before one of the earlier rounds.
std::optional<RecordedRound94> recordRound94(const Recording94Setup& setup) {
  const HillSettings& settings = setup.settings;
  const std::unique_ptr<Core94> core = Core94::create(settings.coreSize, settings.maxProcesses);
  if (!core) {
    return std::nullopt;
  }
  const std::array<Warrior94, 2> warriors{
      Warrior94{setup.programs[0].words, setup.programs[0].startOffset, setup.pins[0]},
      Warrior94{setup.programs[1].words, setup.programs[1].startOffset, setup.pins[1]}};
  Match94 match(settings, warriors, setup.firstRandom);
  if (setup.skipEarlierRounds) {
    match.skipTo(setup.round, setup.lastRound);
  } else {
    if (setup.from) {
      match.restore(*setup.from);
    }
    // Played one round at a time so that the stop flag is looked at between rounds; it is not
    // looked at during the recorded round.
    while (match.round() < setup.round) {
      if (setup.stop != nullptr && setup.stop->load()) {
        return std::nullopt;
      }
      playMatch94(*core, match, 1);
    }
  }

  RecordedRound94 recorded;
  // The match decides the placement: the first program is at 0, and the load addresses that came
  // with setup.programs are replaced in a copy.
  recorded.loads = {0, match.secondAddress()};
  std::array<PlacedProgram, 2> placed = setup.programs;
  placed[0].loadAddress = recorded.loads[0];
  placed[1].loadAddress = recorded.loads[1];
  RecordedRound& round = recorded.round;
  Trace& trace = round.trace;
  addLoads(trace, settings.coreSize, placed);
  match.setUp(*core);

  const MatchPSpace& pSpace = match.pSpace();
  const bool hasPSpace = pSpace.size() > 0;
  // Each warrior's cells as they were after its last STP, and the cells an
  // STP changed.
  std::array<std::vector<std::uint32_t>, 2> seen;
  std::array<std::vector<bool>, 2> changed;
  if (hasPSpace) {
    round.pSpace.resize(2);
    for (std::size_t w = 0; w < 2; ++w) {
      seen[w] = pSpaceCells(pSpace, static_cast<int>(w));
      changed[w].assign(pSpace.size(), false);
      // Cell 0 is read before the first step here and again after match.finish, which gives the
      // result before and after the round.
      round.pSpace[w].resultBefore = seen[w][0];
    }
  }
  const auto observe = [&](int program, const StepRecord& record) {
    addStep(trace, program, record, core->processCount(program),
            [&](std::uint32_t address) { return core->word(address); });
    // Increments change fields, never the opcode: the word at pc still
    // tells what the step executed.
    if (hasPSpace && static_cast<unsigned>(core->word(record.pc).opcode()) == kStp) {
      // With a shared PIN the other warrior's cells change too.
      const auto mover = static_cast<std::size_t>(program);
      for (std::size_t w = 0; w < 2; ++w) {
        const std::vector<std::uint32_t> now = pSpaceCells(pSpace, static_cast<int>(w));
        for (std::size_t i = 0; i < now.size(); ++i) {
          // A change is put down to the warrior that executed the STP, even when it shows in the
          // other one's cells. With a shared PIN, a store by program 0 to cell 5 marks
          // changed[0][5] and leaves changed[1][5] alone. Cell 0 of the other warrior never
          // counts.
          if (now[i] != seen[w][i] && (w == mover || (i > 0 && pSpace.shared()))) {
            changed[mover][i] = true;
          }
        }
        // Refreshed for both warriors, or the other one's next STP would be given this change as
        // well.
        seen[w] = now;
      }
    }
  };
  round.outcome.result = core->runObserved(match.firstMover(), 2, match.budget(), observe);
  match.finish(round.outcome.result);
  round.outcome.lines = outcomeLines(round.outcome.result, 2);
  // Without P-space this list is empty and nothing is read.
  for (std::size_t w = 0; w < round.pSpace.size(); ++w) {
    PSpaceCells& cells = round.pSpace[w];
    cells.result = pSpace.cell(static_cast<int>(w), 0);
    for (std::uint32_t i = 1; i < pSpace.size(); ++i) {
      // A cell that was changed and later set back is still listed, with its final value; an STP
      // that stored the value already there leaves no mark. Cell 0 is left out because it is
      // reported as the result.
      if (changed[w][i]) {
        cells.written.emplace_back(i, pSpace.cell(static_cast<int>(w), i));
      }
    }
  }
  return recorded;
}
