#include "round_statistics.h"

#include <algorithm>

namespace {

constexpr unsigned kWritten = 1;
constexpr unsigned kExecuted = 4;

}  // namespace

RoundCounter::RoundCounter(std::uint32_t coreSize) : marks_(coreSize, 0) {}

BattleResult RoundCounter::play(MatchRounds& rounds, MatchPlayer& player, RoundStatistics& statistics) {
  for (std::uint32_t address : touched_) {
    marks_[address] = 0;
  }
  touched_.clear();
  statistics = {};
  statistics_ = &statistics;
  processes_ = {1, 1};
  for (WarriorRoundStatistics& warrior : statistics) {
    warrior.mostProcesses = 1;
  }
  const BattleResult battle = rounds.playObserved(player, *this).result;
  statistics_ = nullptr;
  countRoundEnd(statistics, battle, player);
  return battle;
}

void countRoundEnd(RoundStatistics& statistics, const BattleResult& battle, const MatchPlayer& player) {
  // Both warriors are alive until the round ends, at the death of one of
  // them or when the cycles run out.
  const int alive = 2;
  for (std::size_t program = 0; program < 2; ++program) {
    WarriorRoundStatistics& warrior = statistics[program];
    warrior.processesAtEnd = player.processes(static_cast<int>(program));
    warrior.deathStep = battle.alive[program] ? -1 : battle.executed;
    warrior.survivalShare = static_cast<double>(battle.executed) / alive;
  }
}

void RoundCounter::stepped(const ObservedStep& step) {
  const auto program = static_cast<std::size_t>(step.program);
  WarriorRoundStatistics& warrior = (*statistics_)[program];
  mark(step.record.pc, kExecuted << program, warrior.wordsExecuted);
  for (std::size_t i = 0; i < step.record.writeCount; ++i) {
    mark(step.record.writes[i], kWritten << program, warrior.wordsWritten);
  }
  std::uint32_t& processes = processes_[program];
  if (step.processes > processes) {
    warrior.processesCreated += step.processes - processes;
  }
  processes = step.processes;
  warrior.mostProcesses = std::max(warrior.mostProcesses, processes);
}

void RoundCounter::mark(std::uint32_t address, unsigned bit, std::uint32_t& count) {
  // The core hands out addresses below its size; the division only guards.
  const auto size = static_cast<std::uint32_t>(marks_.size());
  const std::uint32_t index = address < size ? address : address % size;
  std::uint8_t& marks = marks_[index];
  if (marks == 0) {
    touched_.push_back(index);
  }
  if ((marks & bit) == 0) {
    marks = static_cast<std::uint8_t>(marks | bit);
    ++count;
  }
}
