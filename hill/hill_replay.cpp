#include "hill_replay.h"

#include <algorithm>

#include "decoded_instruction.h"
#include "page.h"
#include "recording.h"

namespace {

// How a round ended, as far as P-space tells it: from the outcome letter
// of PairRow::outcomes.
BattleResult endOf(char outcome) {
  BattleResult result;
  result.alive = {outcome != '2', outcome != '1'};
  return result;
}

}  // namespace

bool storesPSpace(const Warrior& warrior) {
  return std::any_of(warrior.words.begin(), warrior.words.end(), [](const Instruction& word) {
    return static_cast<unsigned>(word.opcode()) == static_cast<unsigned>(Opcode94::STP);
  });
}

Result<std::string> makeReplayPage(const Rules94& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round, const std::atomic<bool>* stop) {
  std::vector<Warrior> warriors;
  for (const WarriorRow* row : {&first, &second}) {
    WarriorLoad load = loadSourceText(row->name, row->source, rules);
    if (!load.errors.empty()) {
      return Failure{load.errors};
    }
    warriors.push_back(std::move(load.warriors.front()));
  }
  Recording94Setup setup;
  setup.settings = rules.settings;
  for (std::size_t p = 0; p < 2; ++p) {
    setup.programs[p] = {warriors[p].words, 0, warriors[p].start};
    setup.pins[p] = warriors[p].pin;
  }
  setup.firstRandom = pair.s;
  setup.round = round;
  setup.skipEarlierRounds = !storesPSpace(warriors[0]) && !storesPSpace(warriors[1]);
  if (round > 0) {
    setup.lastRound = endOf(pair.outcomes.at(static_cast<std::size_t>(round - 1)));
  }
  setup.stop = stop;
  std::optional<RecordedRound94> recorded = recordRound94(setup);
  if (!recorded && stop != nullptr && stop->load()) {
    return Failure{{"the server is stopping"}};
  }
  if (!recorded) {
    return Failure{{"there is not enough memory for a core of " + std::to_string(rules.settings.coreSize) + " words"}};
  }
  PageContent content;
  // As Zunwatch titles it, so that the page is the one it writes.
  content.title = warriors[0].name + " vs " + warriors[1].name;
  content.round = &recorded->round;
  content.rules94 = true;
  for (std::size_t p = 0; p < 2; ++p) {
    content.programs.push_back(
        {warriors[p].name, recorded->loads[p], static_cast<std::uint32_t>(warriors[p].words.size())});
  }
  return battlePage(content);
}
