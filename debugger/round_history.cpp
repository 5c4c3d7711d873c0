/*
 * Plays a round through the engine with an observer that records it, then rebuilds points of the
 * round from that recording without the engine. record() fills the trace, the read lists, the
 * P-space stores and the final queues, and then walks the trace once to save checkpoints. moveTo()
 * starts from the current state or a checkpoint and replays recorded writes; queue() and pSpace()
 * work out their answers from the recording and now_. edit() changes the list of edits and records
 * everything again.
 */
#include "round_history.h"

#include <algorithm>
#include <cassert>

#include "recording.h"

namespace {

// Records every step of the round, and hands the engine the edits due at
// each point.
class HistoryRecorder final : public RoundObserver {
 public:
  HistoryRecorder(Trace& trace, HistoryReads& reads, std::vector<HistoryPSpaceWrite>& pSpaceWrites,
                  const std::vector<HistoryEdit>& edits)
      : trace_(trace), reads_(reads), pSpaceWrites_(pSpaceWrites), edits_(edits) {}

  void stepped(const ObservedStep& observed) override {
    const StepRecord& record = observed.record;
    addObservedStep(trace_, observed);
    // The offset goes in before the addresses, so a step that reads nothing still gets an entry:
    // steps with 2, 0 and 3 reads give 0, 2, 2.
    reads_.first.push_back(static_cast<std::uint32_t>(reads_.addresses.size()));
    reads_.addresses.insert(reads_.addresses.end(), record.reads.begin(), record.reads.begin() + record.readCount);
    if (observed.pSpaceWrite) {
      // The step is already in the trace here, so its size is the step's number counting from 1,
      // which pSpace() compares with now_.
      pSpaceWrites_.push_back({static_cast<std::int32_t>(trace_.steps.size()), observed.program,
                               observed.pSpaceWrite->first, observed.pSpaceWrite->second});
    }
  }

  // The span views due_, so it holds only until the next call.
  std::span<const CoreEdit> edits(std::int32_t stepsDone) override {
    due_.clear();
    for (const HistoryEdit& edit : edits_) {
      if (edit.stepsDone == stepsDone) {
        due_.push_back(edit.edit);
      }
    }
    return due_;
  }

 private:
  Trace& trace_;
  HistoryReads& reads_;
  std::vector<HistoryPSpaceWrite>& pSpaceWrites_;
  const std::vector<HistoryEdit>& edits_;
  std::vector<CoreEdit> due_;
};

}  // namespace

// The player is kept by reference and must outlive this object, because edit() plays on it again.
RoundHistory::RoundHistory(RoundSource source, MatchPlayer& player) : source_(std::move(source)), player_(player) {
  record();
}

std::span<const std::uint32_t> RoundHistory::readsOf(std::size_t step) const {
  assert(step < reads_.first.size());
  // The last step has no following offset, so its reads run to the end of the addresses.
  const std::size_t end = step + 1 < reads_.first.size() ? reads_.first[step + 1] : reads_.addresses.size();
  return std::span(reads_.addresses).subspan(reads_.first[step], end - reads_.first[step]);
}

void RoundHistory::record() {
  // The source is asked again for every recording, and must give the same round each time for the
  // steps before an edit to stay the same.
  std::unique_ptr<MatchRounds> match = source_();
  setup_ = match->setup().value();
  budget_ = match->budget();
  pSpaceStart_ = match->pSpaceCells();
  const std::span<const MatchProgram> programs = match->programs();
  const std::uint32_t coreSize = match->coreSize();
  sharedPSpace_ = programs.size() == 2 && programs[0].pin && programs[0].pin == programs[1].pin;

  trace_ = Trace{};
  addLoads(trace_, coreSize, player_.rules(), programs, setup_.load);
  pSpaceWrites_.clear();
  reads_ = HistoryReads{};
  HistoryRecorder recorder(trace_, reads_, pSpaceWrites_, edits_);
  const ObservedRound observed = match->playObserved(player_, recorder);
  result_ = observed.result;
  outcome_ = roundOutcomeLines(result_, static_cast<int>(programs.size()));
  finalQueues_.clear();
  for (int p = 0; p < static_cast<int>(programs.size()); ++p) {
    // Read after the play, while the player still holds the round's end; queue() needs these for
    // processes that get no further turn.
    finalQueues_.push_back(player_.waiting(p));
  }

  start_.core.assign(coreSize, kEmptyInstruction);
  start_.writer.assign(coreSize, kNobody);
  start_.writtenAt.assign(coreSize, 0);
  start_.processes.assign(programs.size(), 1);
  for (const TraceLoad& load : trace_.loads) {
    start_.core[load.address] = load.word;
    start_.writer[load.address] = load.program;
  }
  // The checkpoints, made on one walk through the round.
  const std::int32_t keep = now_;
  checkpoints_.clear();
  state_ = start_;
  now_ = 0;
  while (now_ < steps()) {
    applyStep();
    // A checkpoint lacks the edits due at its own point; applyStep() or the end of moveTo() puts
    // them in.
    if (now_ % kCheckpointSteps == 0) {
      checkpoints_.push_back(state_);
    }
  }
  // The walk moved now_ to the end, so this goes back to the point held before it, or to the end
  // if the round is now shorter.
  moveTo(std::min(keep, steps()));
}

// Doing this twice at one point gives the same state, which matters because moveTo() ends with it
// and the next applyStep() repeats it.
void RoundHistory::applyEditsAt(std::int32_t stepsDone) {
  for (const HistoryEdit& edit : edits_) {
    if (edit.stepsDone == stepsDone) {
      state_.core[edit.edit.address] = edit.edit.word;
      state_.writer[edit.edit.address] = kByHand;
      state_.writtenAt[edit.edit.address] = stepsDone;
    }
  }
}

void RoundHistory::applyStep() {
  if (!edits_.empty()) {
    applyEditsAt(now_);
  }
  const auto index = static_cast<std::size_t>(now_);
  const TraceStep& step = trace_.steps[index];
  // Counted before the writes, so the first step marks its words with 1 and loading keeps 0.
  ++now_;
  for (std::size_t w = step.firstWrite; w < trace_.writeEnd(index); ++w) {
    const TraceWrite& write = trace_.writes[w];
    state_.core[write.address] = write.word;
    state_.writer[write.address] = step.program;
    state_.writtenAt[write.address] = now_;
  }
  state_.processes[step.program] = step.processes;
}

void RoundHistory::moveTo(std::int32_t stepsDone) {
  assert(stepsDone >= 0 && stepsDone <= steps());
  // Overwritten words are not kept, so going back needs a checkpoint. From 100 to 40000,
  // checkpoint 2 gives the state at 32768, and 7232 steps remain.
  if (stepsDone < now_ || stepsDone - now_ > kCheckpointSteps) {
    const std::int32_t checkpoint = stepsDone / kCheckpointSteps;
    if (checkpoint == 0) {
      state_ = start_;
    } else {
      state_ = checkpoints_[static_cast<std::size_t>(checkpoint - 1)];
    }
    now_ = checkpoint * kCheckpointSteps;
  }
  while (now_ < stepsDone) {
    applyStep();
  }
  // The edits made at this point show in the core at once.
  if (!edits_.empty()) {
    applyEditsAt(now_);
  }
}

std::vector<std::uint32_t> RoundHistory::queue(int program) const {
  // A process that waits now either runs later in the round, in this order,
  // or still waits at its end, before those that were added after now.
  const std::uint32_t count = processes(program);
  std::vector<std::uint32_t> entries;
  // now_ is also the index of the next step. Stopping at the count leaves out processes queued
  // later.
  for (auto i = static_cast<std::size_t>(now_); i < trace_.steps.size() && entries.size() < count; ++i) {
    if (trace_.steps[i].program == program) {
      entries.push_back(trace_.steps[i].pc);
    }
  }
  const std::vector<std::uint32_t>& left = finalQueues_[static_cast<std::size_t>(program)];
  for (std::size_t i = 0; entries.size() < count && i < left.size(); ++i) {
    entries.push_back(left[i]);
  }
  return entries;
}

std::vector<std::uint32_t> RoundHistory::pSpace(int program) const {
  if (pSpaceStart_.empty()) {
    return {};
  }
  std::vector<std::uint32_t> cells = pSpaceStart_[static_cast<std::size_t>(program)];
  for (const HistoryPSpaceWrite& write : pSpaceWrites_) {
    // Stores are in step order, so the first later one ends the search; one made by step now_
    // itself counts.
    if (write.step > now_) {
      break;
    }
    if (write.program == program || (sharedPSpace_ && write.index > 0)) {
      cells[write.index] = write.value;
    }
  }
  return cells;
}

void RoundHistory::edit(std::uint32_t address, Instruction word) {
  assert(address < coreSize());
  // The edits after now belong to a future that no longer happens.
  std::erase_if(edits_, [&](const HistoryEdit& edit) { return edit.stepsDone > now_; });
  // Added last, it keeps the list in order and wins over an earlier edit of the same word at this
  // point.
  edits_.push_back({now_, {address, word}});
  record();
}

