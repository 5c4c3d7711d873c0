/*
 * Replays a trace into a core image: the constructor applies the loads in order, then each step's
 * writes follow, marking every written word with its program and step.
 */
#include "replay.h"

Replay::Replay(const Trace& trace)
    : trace_(trace),
      core_(trace.coreSize, kEmptyInstruction),
      writer_(trace.coreSize, kNobody),
      writtenAt_(trace.coreSize, 0) {
  for (const TraceLoad& load : trace.loads) {
    core_[load.address] = load.word;
    writer_[load.address] = load.program;
  }
}

bool Replay::advance() {
  if (stepsDone_ == trace_.steps.size()) {
    return false;
  }
  const TraceStep& step = trace_.steps[stepsDone_];
  ++stepsDone_;
  for (std::size_t w = step.firstWrite; w < trace_.writeEnd(stepsDone_ - 1); ++w) {
    const TraceWrite& write = trace_.writes[w];
    core_[write.address] = write.word;
    writer_[write.address] = step.program;
    // stepsDone_ is already raised here, so the first step marks its words with 1 and 0 stays for
    // loading.
    writtenAt_[write.address] = static_cast<std::uint32_t>(stepsDone_);
  }
  return true;
}

void Replay::advanceTo(std::size_t steps) {
  while (stepsDone_ < steps && advance()) {
  }
}
