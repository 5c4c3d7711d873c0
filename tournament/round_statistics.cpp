/*
 * Joins two sources into one record per warrior: counts gathered while the round runs, then values
 * derived from the battle's result and the state left in the player.
 */
#include "round_statistics.h"

BattleResult playCountedRound(MatchRounds& rounds, MatchPlayer& player, RoundStatistics& statistics) {
  BattleCounts counts;
  const BattleResult battle = rounds.playCounted(player, counts);
  statistics = {};
  for (std::size_t program = 0; program < 2; ++program) {
    WarriorRoundStatistics& warrior = statistics[program];
    warrior.mostProcesses = counts[program].most;
    warrior.processesCreated = counts[program].created;
    warrior.wordsWritten = counts[program].written;
    warrior.wordsExecuted = counts[program].executed;
  }
  // Reads the process counts this round left in the player, so it must come before the player
  // plays again.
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
    // Loser and winner get the same share: 3001 executions give 1500.5 each, the cast keeping the
    // half.
    warrior.survivalShare = static_cast<double>(battle.executed) / alive;
  }
}
