#pragma once

// One round as the debugger moves through it: played once through the
// engine's observed play and recorded step by step (the words each step
// wrote, its program's processes, the P-space cell it stored), so that any
// point of the round can be reached again, backwards too, from checkpoints
// of the core kept every kCheckpointSteps steps. An edit of the core at some
// point plays the round again from its start with the edit put in at that
// point; everything before it stays as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core.h"
#include "instruction.h"
#include "match_rules.h"
#include "trace.h"

// A word put into the core by hand after `stepsDone` steps.
struct HistoryEdit {
  std::int32_t stepsDone = 0;
  CoreEdit edit;
};

// The addresses that the steps read: step i's are addresses[first[i] ...
// first[i + 1]), each once.
struct HistoryReads {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> addresses;
};

// A P-space cell that a step stored.
struct HistoryPSpaceWrite {
  std::int32_t step = 0;  // counting from 1
  int program = 0;
  std::uint32_t index = 0;
  std::uint32_t value = 0;
};

class RoundHistory {
 public:
  static constexpr std::uint8_t kNobody = 0xFF;  // a word not written since the core was cleared
  static constexpr std::uint8_t kByHand = 0xFE;  // a word put in by an edit
  static constexpr std::int32_t kCheckpointSteps = 16384;

  using RoundSource = std::function<std::unique_ptr<MatchRounds>()>;

  // Plays the round that `source` gives (placed, at its start) on `player`.
  RoundHistory(RoundSource source, MatchPlayer& player);

  std::uint32_t coreSize() const { return trace_.coreSize; }
  int programCount() const { return static_cast<int>(trace_.starts.size()); }
  std::int32_t budget() const { return budget_; }
  const RoundSetup& setup() const { return setup_; }
  // The recorded round: its loads and steps (Trace, as the replay page
  // reads it), how it ended, the P-space stores.
  const Trace& trace() const { return trace_; }
  std::int32_t steps() const { return static_cast<std::int32_t>(trace_.steps.size()); }
  const BattleResult& result() const { return result_; }
  const std::vector<std::string>& outcome() const { return outcome_; }
  const std::vector<HistoryPSpaceWrite>& pSpaceWrites() const { return pSpaceWrites_; }
  // The addresses that step `step` (0 ... steps() - 1) read, each once.
  std::span<const std::uint32_t> readsOf(std::size_t step) const;
  const std::vector<HistoryEdit>& edits() const { return edits_; }

  // The point of the round: the steps done so far (0 ... steps()).
  std::int32_t now() const { return now_; }
  void moveTo(std::int32_t stepsDone);

  // The core now, the program that last wrote each word (kNobody, kByHand)
  // and the steps done when it did (0 for loading).
  const std::vector<Instruction>& core() const { return state_.core; }
  const std::vector<std::uint8_t>& writer() const { return state_.writer; }
  const std::vector<std::int32_t>& writtenAt() const { return state_.writtenAt; }
  // A program's processes now, and their addresses in the order they run.
  std::uint32_t processes(int program) const { return state_.processes[static_cast<std::size_t>(program)]; }
  std::vector<std::uint32_t> queue(int program) const;
  // A program's P-space cells now (none without P-space).
  std::vector<std::uint32_t> pSpace(int program) const;

  // Puts `word` at `address` now and plays the rest of the round again.
  void edit(std::uint32_t address, Instruction word);

 private:
  struct State {
    std::vector<Instruction> core;
    std::vector<std::uint8_t> writer;
    std::vector<std::int32_t> writtenAt;
    std::vector<std::uint32_t> processes;
  };

  void record();
  void applyStep();  // the edits at now_, then step now_ + 1
  void applyEditsAt(std::int32_t stepsDone);

  RoundSource source_;
  MatchPlayer& player_;
  RoundSetup setup_;
  std::int32_t budget_ = 0;
  Trace trace_;
  HistoryReads reads_;
  BattleResult result_;
  std::vector<std::string> outcome_;
  std::vector<std::vector<std::uint32_t>> finalQueues_;
  std::vector<std::vector<std::uint32_t>> pSpaceStart_;
  std::vector<HistoryPSpaceWrite> pSpaceWrites_;
  std::vector<HistoryEdit> edits_;  // in the order of their points
  bool sharedPSpace_ = false;       // two warriors of one PIN share cells 1 and on

  State start_;                     // after loading
  std::vector<State> checkpoints_;  // checkpoints_[i]: after (i + 1) * kCheckpointSteps steps
  State state_;
  std::int32_t now_ = 0;
};
