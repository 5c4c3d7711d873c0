#include "hill_replay.h"

#include "page.h"
#include "recording.h"

Result<std::string> makeReplayPage(const Rules94& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round) {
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
  std::optional<RecordedRound94> recorded = recordRound94(setup);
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
