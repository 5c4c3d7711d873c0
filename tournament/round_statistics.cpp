#include "round_statistics.h"

RoundCounter::RoundCounter(std::uint32_t coreSize) : counts_(coreSize) {}

BattleResult RoundCounter::play(MatchRounds& rounds, MatchPlayer& player, RoundStatistics& statistics) {
  counts_.start();
  const BattleResult battle = rounds.playCounted(player, counts_);
  statistics = {};
  for (int program = 0; program < 2; ++program) {
    WarriorRoundStatistics& warrior = statistics[static_cast<std::size_t>(program)];
    warrior.mostProcesses = counts_.mostProcesses(program);
    warrior.processesCreated = counts_.created(program);
    warrior.wordsWritten = counts_.written(program);
    warrior.wordsExecuted = counts_.executed(program);
  }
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
