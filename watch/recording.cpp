/*
 * Plays one round, of one or two programs or of a battle of many, and turns each step into trace
 * entries and their encoded form. Both paths keep one order: read the setup, put the loads into
 * the trace, build a TraceRecorder on that trace, play, then finish the encoding and collect the
 * queues. The setup comes first because playing moves the match on. MatchRounds hands over its
 * observed steps ready made, while recordMeleeRound assembles them from the core and also follows
 * P-space through MeleePSpaceWatch.
 */
#include "recording.h"

#include <algorithm>
#include <cassert>
#include <span>

#include "modular.h"

// Two programs are judged by the number of survivors, with alive[0] telling which one won. A lone
// program is judged by alive[0], and only then is a return value reported.
std::vector<std::string> roundOutcomeLines(const BattleResult& result, int programCount) {
  assert(programCount == 1 || programCount == 2);
  const auto name = [](std::size_t p) { return "Program #" + std::to_string(p + 1); };
  std::vector<std::string> lines;
  if (programCount == 2) {
    if (result.survivors() == 2) {
      lines.push_back("The round was a draw between " + name(0) + " and " + name(1) + ".");
    } else if (result.survivors() == 1) {
      lines.push_back(name(result.alive[0] ? 0 : 1) + " has won the round.");
    }
    return lines;
  }
  lines.push_back(result.alive[0] ? name(0) + " was still running when the round ended."
                                  : name(0) + " ran out of processes.");
  if (result.returned) {
    lines.push_back("Result is: " + std::to_string(result.returnValue));
  }
  return lines;
}

void addLoads(Trace& trace, std::uint32_t coreSize, Rules rules, std::span<const MatchProgram> programs,
              std::span<const std::uint32_t> loads) {
  assert(loads.size() >= programs.size());
  trace.coreSize = coreSize;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const MatchProgram& program = programs[p];
    trace.starts.push_back(residue(std::uint64_t{loads[p]} + program.startOffset, coreSize));
    for (std::size_t i = 0; i < program.words.size(); ++i) {
      // The sum is made in 64 bits so that it cannot wrap before it is reduced to the core: in
      // 8000 words, word 3 of a program loaded at 7998 lands at address 1.
      const std::uint32_t address = residue(std::uint64_t{loads[p]} + i, coreSize);
      trace.loads.push_back({address, loadedWord(program.words[i], coreSize, rules), static_cast<std::uint8_t>(p)});
    }
  }
}

namespace {

void addStep(Trace& trace, const ObservedStep& observed, std::span<const TraceWrite> writes) {
  TraceStep step;
  step.program = static_cast<std::uint8_t>(observed.program);
  step.pc = observed.record.pc;
  // Must be read before the insert, so that it points at this step's own first write. Starting
  // from an empty trace, steps that write 1, 0 and 2 words get 0, 1 and 1.
  step.firstWrite = static_cast<std::uint32_t>(trace.writes.size());
  trace.writes.insert(trace.writes.end(), writes.begin(), writes.end());
  step.processes = observed.processes;
  trace.steps.push_back(step);
}

}  // namespace

void addObservedStep(Trace& trace, const ObservedStep& observed) {
  std::array<TraceWrite, StepRecord::kMaxWrites> writes;
  // Only the entries that distinctWrites filled go into the span; the rest of the array is no part
  // of the step.
  addStep(trace, observed, std::span(writes.data(), distinctWrites(observed, writes)));
}

namespace {

// Most steps write one word; a longer round, or one of more writes, grows
// the trace as usual. Bounded, so that a huge turn limit asks for no more
// address space than a long round would fill anyway.
std::size_t roomFor(std::uint64_t mostSteps) {
  // Just over four million entries. It caps only what is reserved up front, not the length of a
  // round; an unknown length of 0 reserves nothing.
  constexpr std::uint64_t kMostReserved = std::uint64_t{1} << 22;
  return static_cast<std::size_t>(std::min(mostSteps, kMostReserved));
}

// Encodes every step of a round as it is played and, with KeptSteps::Both,
// adds it to the trace: its pc, the words it wrote as they are after it,
// and its program's process count afterwards.
class TraceRecorder final : public RoundObserver {
 public:
  // The encoder is built from the trace's core size, starts and loads, so addLoads must have run
  // before. The trace is kept by reference and has to outlive the recorder.
  TraceRecorder(Trace& trace, KeptSteps kept, std::uint64_t mostSteps)
      : trace_(trace), encoder_(trace.coreSize, trace.starts, trace.loads, roomFor(mostSteps)),
        keepSteps_(kept == KeptSteps::Both) {
    if (keepSteps_) {
      trace.steps.reserve(roomFor(mostSteps));
      trace.writes.reserve(roomFor(mostSteps));
    }
  }

  void stepped(const ObservedStep& observed) override {
    std::array<TraceWrite, StepRecord::kMaxWrites> writes;
    // Worked out once and given to both the trace and the encoder, so the two forms hold the same
    // writes.
    const std::span<const TraceWrite> distinct(writes.data(), distinctWrites(observed, writes));
    if (keepSteps_) {
      addStep(trace_, observed, distinct);
    }
    encoder_.step(static_cast<std::uint8_t>(observed.program), observed.record.pc, distinct, observed.processes);
  }

  EncodedTrace finish() { return encoder_.finish(); }

 private:
  Trace& trace_;
  TraceEncoder encoder_;
  bool keepSteps_;
};

// The P-space cells of a battle's warriors that their STPs change in one
// round: after a step that executed an STP, the mover's cells are compared
// with what they held before it.
class MeleePSpaceWatch {
 public:
  // Must be built before the round is played, because cell 0 is saved here as each warrior's
  // result before it.
  explicit MeleePSpaceWatch(const MeleePSpace& pSpace, std::size_t warriors) : pSpace_(pSpace) {
    // Without P-space the lists stay empty, and cellsAtEnd then returns no entries.
    if (pSpace.size() == 0) {
      return;
    }
    for (std::size_t w = 0; w < warriors; ++w) {
      seen_.push_back(cells(static_cast<int>(w)));
      changed_.emplace_back(pSpace.size(), false);
      resultsBefore_.push_back(seen_.back()[0]);
    }
  }

  void stepped(int program, Instruction executed) {
    if (pSpace_.size() == 0 || executed.opcode() != Opcode::STP) {
      return;
    }
    const auto mover = static_cast<std::size_t>(program);
    const std::vector<std::uint32_t> now = cells(program);
    for (std::size_t i = 0; i < now.size(); ++i) {
      // Compares values, so an STP that stores what the cell already held leaves no mark. A cell
      // that is changed and later set back stays marked.
      if (now[i] != seen_[mover][i]) {
        changed_[mover][i] = true;
      }
    }
    // Those who share its PIN see cells 1 ... size - 1 change with it.
    for (std::size_t w = 0; w < seen_.size(); ++w) {
      // Updates what the sharers have seen but not their marks. If warriors 0 and 2 share a PIN
      // and 0 changes cell 5, the next STP of 2 finds cell 5 as expected and is not credited with
      // it. The mover matches itself here, which covers its own cells from 1 on.
      if (pSpace_.owner(static_cast<int>(w)) == pSpace_.owner(program)) {
        std::copy(now.begin() + 1, now.end(), seen_[w].begin() + 1);
      }
    }
    // Cell 0 is left out of the copy above because it is not shared, so the mover's is updated by
    // itself.
    seen_[mover][0] = now[0];
  }

  // Each warrior's cells once the round has ended; none without P-space.
  std::vector<PSpaceCells> cellsAtEnd() const {
    std::vector<PSpaceCells> all;
    for (std::size_t w = 0; w < seen_.size(); ++w) {
      PSpaceCells& cells = all.emplace_back();
      cells.resultBefore = resultsBefore_[w];
      cells.result = pSpace_.cell(static_cast<int>(w), 0);
      // Starts at 1 since cell 0 is reported as the result. Values are read at the end of the
      // round, so a cell changed several times appears once, with its last value.
      for (std::uint32_t i = 1; i < pSpace_.size(); ++i) {
        if (changed_[w][i]) {
          cells.written.emplace_back(i, pSpace_.cell(static_cast<int>(w), i));
        }
      }
    }
    return all;
  }

 private:
  std::vector<std::uint32_t> cells(int warrior) const {
    std::vector<std::uint32_t> values(pSpace_.size());
    for (std::uint32_t i = 0; i < pSpace_.size(); ++i) {
      values[i] = pSpace_.cell(warrior, i);
    }
    return values;
  }

  const MeleePSpace& pSpace_;
  // What each warrior's cells held after the last STP that affected them, by warrior and then by
  // cell.
  std::vector<std::vector<std::uint32_t>> seen_;
  // Set only for the warrior whose own STP changed the cell, not for those who share it.
  std::vector<std::vector<bool>> changed_;
  std::vector<std::uint32_t> resultsBefore_;
};

}  // namespace

RecordedRound recordRound(MatchRounds& match, MatchPlayer& player, std::uint64_t mostSteps, KeptSteps kept) {
  RecordedRound round;
  // Copied before playObserved, which moves the match on to the next round.
  round.setup = match.setup().value();
  const std::span<const MatchProgram> programs = match.programs();
  addLoads(round.trace, match.coreSize(), player.rules(), programs, round.setup.load);
  TraceRecorder recorder(round.trace, kept, mostSteps);
  ObservedRound observed = match.playObserved(player, recorder);
  round.encoded = recorder.finish();
  round.outcome.result = observed.result;
  round.outcome.lines = roundOutcomeLines(observed.result, static_cast<int>(programs.size()));
  round.pSpace = std::move(observed.pSpace);
  for (int p = 0; p < static_cast<int>(programs.size()); ++p) {
    // Read from the player after the round, while it still holds the final queues.
    round.queuesAtEnd.push_back(player.waiting(p));
  }
  return round;
}

std::optional<RecordedRound> recordRound(const RecordingSetup& setup) {
  const std::size_t programCount = setup.programs.size();
  assert(programCount == 1 || programCount == 2);
  const std::unique_ptr<MatchPlayer> player = MatchRules::zunak(setup.coreSize).player();
  if (!player) {
    return std::nullopt;
  }
  std::vector<MatchProgram> programs;
  RoundSetup placed;
  for (std::size_t p = 0; p < programCount; ++p) {
    programs.push_back({setup.programs[p].words, setup.programs[p].startOffset});
    placed.load[p] = setup.programs[p].loadAddress;
  }
  // Brings any value into the range of queue indexes: with two programs 3 means index 1, and a
  // lone program always moves first.
  placed.first = static_cast<int>(setup.first % programCount);
  const std::unique_ptr<MatchRounds> round = placedRound(setup.coreSize, programs, placed);
  // Leaves the step limit at 0 and keeps the steps, so the trace grows as needed and can be
  // replayed.
  return recordRound(*round, *player);
}

RecordedMelee recordMeleeRound(MeleeMatch& match, Core& core, std::span<const MatchProgram> programs,
                               KeptSteps kept) {
  RecordedMelee round;
  round.setup = match.setup();
  addLoads(round.trace, core.coreSize(), core.rules(), programs, round.setup.load);
  TraceRecorder recorder(round.trace, kept, static_cast<std::uint64_t>(match.budget()));
  MeleePSpaceWatch watch(match.pSpace(), programs.size());
  // Reused for every step. Entries of `written` beyond writeCount may be left from an earlier
  // step, and distinctWrites does not read them.
  ObservedStep step;
  round.result = match.playObserved(core, [&](int program, const StepRecord& record) {
    step.program = program;
    step.record = record;
    for (std::size_t w = 0; w < record.writeCount; ++w) {
      // Read from the core once the step is over, so an address written twice in one step has its
      // final word in both entries, and keeping the first of them loses nothing.
      step.written[w] = core.word(record.writes[w]);
    }
    step.processes = core.queue(program).size();
    // The word at pc is also read after the step. If it has only just become an STP, the watch
    // merely makes a comparison that finds no change.
    watch.stepped(program, core.word(record.pc));
    recorder.stepped(step);
  });
  round.encoded = recorder.finish();
  for (std::size_t p = 0; p < programs.size(); ++p) {
    round.queuesAtEnd.push_back(core.queue(static_cast<int>(p)).entries());
  }
  // Has to wait until the round is over, since it reads each warrior's new result from cell 0.
  round.pSpace = watch.cellsAtEnd();
  return round;
}
