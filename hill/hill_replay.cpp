#include "hill_replay.h"

#include <algorithm>

#include "instruction_set.h"
#include "hill_html.h"
#include "match_rules.h"
#include "page.h"
#include "pair_seed.h"
#include "recording.h"

namespace {

// How a round ended, as far as P-space tells it: from the outcome letter
// of PairRow::outcomes.
BattleResult endOf(char outcome) {
  // '1' gives {true, false}, '2' gives {false, true}, and any other letter leaves both alive, as
  // after a tie.
  BattleResult result;
  result.alive = {outcome != '2', outcome != '1'};
  return result;
}

// Round `round` of the pair's match, recorded: started directly when
// neither warrior holds an STP, else played from the checkpoint `from` (or
// from round 0) up to it. Nothing when the core's memory cannot be had, or
// when stopped.
std::optional<RecordedRound> recordPairRound(const MatchRules& rules, const std::vector<Warrior>& warriors,
                                             const PairRow& pair, std::int32_t round,
                                             const std::optional<std::string>& from, const std::atomic<bool>* stop) {
  const std::unique_ptr<MatchPlayer> player = rules.player();
  if (!player) {
    return std::nullopt;
  }
  const std::unique_ptr<MatchRounds> match =
      rules.match({matchProgram(warriors[0]), matchProgram(warriors[1])}, pair.s, round + 1);
  std::optional<BattleResult> last;
  if (round > 0) {
    last = endOf(pair.outcomes.at(static_cast<std::size_t>(round - 1)));
  }
  if (!storesPSpace(warriors[0]) && !storesPSpace(warriors[1])) {
    match->skipTo(round, last);
  } else {
    const std::optional<Match94Checkpoint> checkpoint = from ? decodeCheckpoint(*from) : std::nullopt;
    if (checkpoint && checkpoint->round <= round) {
      match->restore(*checkpoint);
    }
    if (!match->advanceTo(round, *player, stop)) {
      return std::nullopt;
    }
  }
  // The page needs only the encoded steps.
  return recordRound(*match, *player, 0, KeptSteps::EncodedOnly);
}

}  // namespace

namespace {

void put(std::string& text, std::uint32_t value) {
  // Lowest byte first whatever the machine: 0x01020304 becomes the bytes 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) {
    text += static_cast<char>((value >> shift) & 0xffu);
  }
}

// Reads the next number; false past the end.
bool take(std::string_view& text, std::uint32_t& value) {
  if (text.size() < 4) {
    return false;
  }
  value = 0;
  for (int i = 3; i >= 0; --i) {
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and spoil
    // the higher bits.
    value = (value << 8) | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
  }
  text.remove_prefix(4);
  return true;
}

}  // namespace

std::string encodeCheckpoint(const Match94Checkpoint& checkpoint) {
  std::string text;
  put(text, static_cast<std::uint32_t>(checkpoint.round));
  put(text, static_cast<std::uint32_t>(checkpoint.random));
  put(text, checkpoint.results[0]);
  put(text, checkpoint.results[1]);
  for (const auto& cells : checkpoint.cells) {
    put(text, static_cast<std::uint32_t>(cells.size()));
    for (const auto& [index, value] : cells) {
      put(text, index);
      put(text, value);
    }
  }
  return text;
}

std::optional<Match94Checkpoint> decodeCheckpoint(std::string_view text) {
  Match94Checkpoint checkpoint;
  std::uint32_t round = 0;
  std::uint32_t random = 0;
  // Both numbers must fit their signed fields, and a random value of 0 or above 0x7ffffffe is
  // refused.
  if (!take(text, round) || !take(text, random) || !take(text, checkpoint.results[0]) ||
      !take(text, checkpoint.results[1]) || round > 0x7fffffffu || random == 0 || random > 0x7ffffffeu) {
    return std::nullopt;
  }
  checkpoint.round = static_cast<std::int32_t>(round);
  checkpoint.random = static_cast<std::int32_t>(random);
  for (auto& cells : checkpoint.cells) {
    std::uint32_t count = 0;
    // An index and its value take 8 bytes, so with 20 bytes left a count of 2 passes and 3 is
    // refused. This bounds the loop by the text and is why the two reads in it need no check.
    if (!take(text, count) || count > text.size() / 8) {
      return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t index = 0;
      std::uint32_t value = 0;
      take(text, index);
      take(text, value);
      cells.emplace_back(index, value);
    }
  }
  // Bytes after the last list mean that the text does not have this layout, so it is refused
  // whole.
  if (!text.empty()) {
    return std::nullopt;
  }
  return checkpoint;
}

bool storesPSpace(const Warrior& warrior) {
  return std::any_of(warrior.words.begin(), warrior.words.end(), [](const Instruction& word) {
    return word.opcode() == Opcode::STP;
  });
}

Result<std::string> makeReplayPage(const PlaySettings& rules, const PairRow& pair, const WarriorRow& first,
                                   const WarriorRow& second, std::int32_t round,
                                   const std::optional<std::string>& from, const std::atomic<bool>* stop) {
  std::vector<Warrior> warriors;
  for (const WarriorRow* row : {&first, &second}) {
    WarriorLoad load = loadSourceText(row->name, row->source, rules);
    if (!load.errors.empty()) {
      return Failure{load.errors};
    }
    warriors.push_back(std::move(load.warriors.front()));
  }
  std::optional<RecordedRound> recorded =
      recordPairRound(MatchRules::hill(rules.settings), warriors, pair, round, from, stop);
  if (!recorded && stop != nullptr && stop->load()) {
    return Failure{{"the server is stopping"}};
  }
  if (!recorded) {
    return Failure{{"there is not enough memory for a core of " + std::to_string(rules.settings.coreSize) + " words"}};
  }
  PageContent content;
  // As Zunwatch titles it, so that the page is the one it writes.
  content.title = warriors[0].name + " vs " + warriors[1].name;
  content.round = &*recorded;
  content.rules94 = true;
  for (std::size_t p = 0; p < 2; ++p) {
    content.programs.push_back(
        {warriors[p].name, recorded->setup.load[p], static_cast<std::uint32_t>(warriors[p].words.size())});
  }
  // The page that Zunwatch writes, with a line above it that names the round
  // and leads back to the pair and the hill.
  std::string page = battlePage(content);
  const std::string navigation = "<nav id=\"hill\">Round " + std::to_string(round) + " of <a href=\"/pairs/" +
                                 std::to_string(pair.id) + "\">" + escapeHtml(pair.firstName) + " vs " +
                                 escapeHtml(pair.secondName) + "</a>, on <a href=\"/\">the hill</a>.</nav>\n";
  const std::size_t body = page.find("<body>\n");
  if (body != std::string::npos) {
    page.insert(body + 7, navigation);
  }
  return page;
}
