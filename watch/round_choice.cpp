/*
 * Turns the command line's options into a battle that stands at the start of the round to be
 * looked at. Refusals that need no source come first; then the rules are chosen, the warriors
 * loaded under them, a placement value worked out, and the match moved forward to the wanted
 * round. chooseRound does this for one or two warriors and chooseMelee for a battle of many, with
 * shared helpers for rules, loading and seeds. The costly question in both is whether earlier
 * rounds can leave P-space that the chosen round reads: then they are really played, otherwise
 * they are mostly skipped.
 */
#include "round_choice.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>

#include "cli_tool.h"
#include "core_size.h"
#include "melee_match.h"
#include "decoded_instruction.h"
#include "pair_seed.h"
#include "progress_line.h"
#include "reporter.h"
#include "rules.h"
#include "source_values.h"

namespace {

// A match has at most 2^31 - 1 rounds, as Zuntour's --rounds allows.
constexpr std::int32_t kLastRound = std::numeric_limits<std::int32_t>::max() - 1;

std::string toolError(std::string_view tool, std::string_view message) { return errorLine(tool, message); }

// The '94 rules and the -D values.
std::optional<PlaySettings> chosenRules(const RoundOptions& options, std::string_view tool) {
  // An empty optional inside a good result means that no hill rules were chosen; a failed result
  // is passed on as it came.
  Result<std::optional<PlaySettings>> chosen = choosePlaySettings(options.rules, tool);
  if (!chosen.ok()) {
    throw chosen.failure();
  }
  // The loop below writes through the inner optional, so values without rules have to be refused
  // before it.
  if (!options.values.empty() && !chosen.value()) {
    fail(toolError(tool, "-D: needs --hill NAME: values are set in sources played by the '94 rules"));
  }
  // Appended in command-line order, behind whatever values the settings already hold.
  for (const std::string& text : options.values) {
    const std::optional<Definition> value = parseValue(text);
    if (!value) {
      fail(toolError(tool, "-D: '" + text + "' is not NAME=VALUE with a whole number of at most 18 digits"));
    }
    chosen.value()->values.push_back(*value);
  }
  return chosen.value();
}

// With rules, the sources are loaded under those settings; without them, only a core size given on
// the command line is passed on, and no size at all when there was none.
WarriorLoad loadRound(const RoundOptions& options, const std::optional<PlaySettings>& rules) {
  const std::optional<std::uint32_t> requested =
      options.rules.coreSize ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*options.rules.coreSize))
                             : std::nullopt;
  WarriorLoad load = rules ? loadWarriors(options.warriors, *rules) : loadWarriors(options.warriors, requested);
  // Every load error goes into one Failure, so the user sees them together.
  if (!load.errors.empty()) {
    throw Failure{load.errors};
  }
  if (rules) {
    for (const std::string& warning : load.warnings) {
      printErrorLine(warning);
    }
  }
  return load;
}

// Refuses options that contradict each other before any source is loaded. It looks at options.at,
// not the text, so chooseRound has to parse the addresses first.
void checkCombinations(const RoundOptions& options, std::string_view tool) {
  const bool at = !options.at.empty();
  // options.round is an optional, so an explicit --round 0 counts as given here and in the checks
  // below.
  if (options.warriors.size() == 1 && (!options.seed.empty() || at || options.round)) {
    fail(toolError(tool, "--seed, --round and --at place two warriors; only one was given"));
  }
  const bool hill = !options.rules.hill.empty();
  // A round number means something only when a known seed fixes the match. With a hill and --at
  // the places are fixed anyway, and the number still decides what P-space holds.
  if (options.round && options.seed.empty() && !options.rules.placementSeed && !(hill && at)) {
    fail(toolError(tool, "--round requires --seed (or, with --hill, --placement-seed or --at)"));
  }
  // Without a hill, --at describes a single round completely, which leaves nothing for a seed or a
  // round number to choose.
  if (!hill && at && (!options.seed.empty() || options.round)) {
    fail(toolError(tool, "--at places the round by hand; --seed and --round go with it only with --hill"));
  }
  if (!options.seed.empty() && options.rules.placementSeed) {
    fail(toolError(tool, "--seed: the match's first random value is --placement-seed; give one of them"));
  }
}

// The whole numbers of a list A,B,..., at most `most` of them; nothing
// when the text is not such a list.
std::optional<std::vector<std::int64_t>> numberList(const std::string& text, std::size_t most) {
  // With most = 2, "0,400" gives {0, 400}, while "1,2,3" is refused at its third number.
  // from_chars takes a minus sign but no plus sign or leading space, so callers check the range
  // themselves.
  std::vector<std::int64_t> numbers;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    const std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The end test refuses trailing characters, as in "12x", and the error test refuses numbers
    // beyond 64 bits. The size is compared before the push, so one number too many fails instead
    // of being dropped.
    if (error != std::errc() || end != part.data() + part.size() || part.empty() || numbers.size() == most) {
      return std::nullopt;
    }
    numbers.push_back(value);
    if (comma == std::string::npos) {
      return numbers;
    }
    // After a trailing comma this equals the text's length; the next part is then empty and the
    // list is refused.
    from = comma + 1;
  }
}

// The addresses of --at A or --at A,B.
std::vector<std::int64_t> atAddresses(const std::string& text, std::string_view tool) {
  // An empty list is how the callers see that --at was not given.
  if (text.empty()) {
    return {};
  }
  std::optional<std::vector<std::int64_t>> addresses = numberList(text, 2);
  if (!addresses) {
    fail(toolError(tool, "--at: '" + text + "' is not an address, nor two addresses A,B"));
  }
  return *addresses;
}

// The places of a battle's warriors that --at A2,...,AW (or 0,A2,...,AW)
// gives, each where the hills' placement could put it: MINDISTANCE ...
// CORESIZE - MINDISTANCE, and any two at least MINDISTANCE apart.
std::vector<std::uint32_t> meleePlaces(const std::string& text, std::uint32_t warriors, const HillSettings& settings,
                                       std::string_view tool) {
  if (warriors < 2) {
    fail(toolError(tool, "--at: a warrior alone is loaded at 0; --at places the others"));
  }
  const std::string others = std::to_string(warriors - 1) + (warriors == 2 ? " address" : " addresses");
  // Up to `warriors` numbers are taken, because the list may also name warrior 1's 0. For four
  // warriors, three or four numbers pass.
  const std::optional<std::vector<std::int64_t>> given = numberList(text, warriors);
  if (!given || given->size() + 1 < warriors) {
    fail(toolError(tool, "--at: '" + text + "' is not the " + others + " of warriors 2 to " +
                             std::to_string(warriors) + ", A,B,... (warrior 1 is loaded at 0)"));
  }
  // In the long form the first number belongs to warrior 1, whose place is not open to choice.
  if (given->size() == warriors && given->front() != 0) {
    fail(toolError(tool, "--at: warrior 1 is loaded at 0; give the " + others + " of the others"));
  }
  // Warrior 1 is entered first, so places[i] belongs to warrior i + 1, and places.size() + 1 names
  // the warrior being checked.
  std::vector<std::uint32_t> places{0};
  const std::int64_t distance = settings.minDistance;
  // The core is a ring, so an address near its end is close to 0 again. With 8000 words and a
  // distance of 100, the addresses 100 to 7900 are allowed.
  const std::int64_t last = std::int64_t{settings.coreSize} - distance;
  // Starts at 0 for the short form and at 1 for the long one, skipping the leading 0: four numbers
  // for four warriors give 4 + 1 - 4 = 1.
  for (std::size_t k = given->size() + 1 - warriors; k < given->size(); ++k) {
    const std::int64_t address = (*given)[k];
    const std::string warrior = "warrior " + std::to_string(places.size() + 1);
    if (address < distance || address > last) {
      fail(toolError(tool, "--at: " + warrior + " at " + std::to_string(address) +
                               " is closer to warrior 1 at 0 than the hill's " + std::to_string(distance) +
                               " words (give " + std::to_string(distance) + " to " + std::to_string(last) + ")"));
    }
    // Begins at 1, as the range check has already compared the address with warrior 1. A plain
    // difference is enough: both addresses are at least `distance` from 0 on either side, so the
    // way round the end of the core is at least twice that.
    for (std::size_t other = 1; other < places.size(); ++other) {
      // Widened to 64 bits with a sign, since an unsigned difference would wrap when the other
      // warrior has the higher address.
      if (std::abs(address - std::int64_t{places[other]}) < distance) {
        fail(toolError(tool, "--at: " + warrior + " at " + std::to_string(address) + " and warrior " +
                                 std::to_string(other + 1) + " at " + std::to_string(places[other]) +
                                 " are closer than the hill's " + std::to_string(distance) + " words"));
      }
    }
    places.push_back(static_cast<std::uint32_t>(address));
  }
  return places;
}

// The tournament seed: --seed, or one drawn and told, with the round, so
// that the run can be repeated.
std::uint64_t chosenSeed(const RoundOptions& options, std::string_view tool) {
  // Without --seed a call draws a new value and prints it, so callers should ask once, and only
  // when the seed will be used.
  if (!options.seed.empty()) {
    return seedOption(tool, options.seed);
  }
  const std::uint64_t seed = drawnSeed();
  printErrorLine(std::string(tool) + ": seed " + std::to_string(seed) + ", round " +
                 std::to_string(options.round ? *options.round : 0) + " (give them again with --seed and --round)");
  return seed;
}

// Plays (or, under rules without checkpoints, places) the rounds before
// `round`, `chunk` at a time, with a progress line when standard error is
// a terminal.
void playUpTo(MatchRounds& match, MatchPlayer& player, std::int32_t round, std::int32_t chunk, std::string_view tool) {
  const std::int32_t kChunk = chunk;
  std::optional<ProgressLine> progress;
  // A run that fits into one chunk gets no progress line, as it would be over at the first report.
  if (isatty(STDERR_FILENO) != 0 && round > kChunk) {
    progress.emplace(stderr);
  }
  // Progress and rate count from where the match stood on entry. In the loop below `round` is
  // greater than this, so the division cannot be by zero.
  const std::int32_t from = match.round();
  while (match.round() < round) {
    // Goes one chunk on, or straight to the target when less is left: for round 600 and chunk 256
    // the stops are 256, 512 and 600. Comparing the remainder first keeps the sum from passing the
    // 32-bit limit near the last round.
    match.advanceTo(round - match.round() > kChunk ? match.round() + kChunk : round, player);
    if (progress && progress->due()) {
      const double done = static_cast<double>(match.round() - from) / (round - from);
      const double rate = progress->rate(static_cast<std::uint64_t>(match.round() - from));
      // The time left is shown only for a positive rate, which also guards the division.
      progress->show(std::string(tool) + (match.checkpoint() ? ": playing rounds " : ": placing rounds ") + progressBar(done, 30) + " " +
                     std::to_string(match.round()) + "/" + std::to_string(round) +
                     (rate > 0 ? ", " + durationText((round - match.round()) / rate) + " left" : ""));
    }
  }
  if (progress) {
    progress->finish();
  }
}

// Moves `match`, at its first round, to `round` (see the header).
void moveTo(MatchRounds& match, MatchPlayer& player, std::int32_t round, bool pSpaceRead, std::string_view tool) {
  // Round 0 has nothing before it, and the code below would otherwise step to round -1.
  if (round == 0) {
    return;
  }
  // A match without a checkpoint carries no state from round to round, so only its placement has
  // to move on. That is cheap, hence the large chunk of 1048576 rounds.
  if (!match.checkpoint()) {
    playUpTo(match, player, round, 1 << 20, tool);  // placement alone
    return;
  }
  if (!pSpaceRead) {
    // Only the result cell of the round before carries over, and nothing
    // reads it: the round before is played for it, the others skipped.
    match.skipTo(round - 1, std::nullopt);
    // Plays round - 1, which leaves the match standing at `round`. For round 5 the match skips to
    // 4, plays 4 and stands at 5.
    match.play(player);
    return;
  }
  // Here each earlier round has to be played in full, so the count is bounded before any work
  // starts.
  if (round >= rules::kMostRounds94) {
    fail(toolError(tool, "--round: " + std::to_string(round) +
                             " is more rounds than are played before it where the warriors use P-space (at most " +
                             std::to_string(rules::kMostRounds94 - 1) + ")"));
  }
  // These rounds are real battles, so the chunk is small enough for the progress line to move.
  playUpTo(match, player, round, 256, tool);
}

}  // namespace

// The parser writes into `options` while it parses, so that object has to outlive the parsing.
// Nothing is compared across options here; chooseRound and chooseMelee do that.
void addRoundOptions(CLI::App& app, RoundOptions& options) {
  // More than two warriors are accepted because chooseMelee takes the same options; chooseRound
  // refuses them itself.
  app.add_option("WARRIOR", options.warriors, "Source file, or object file NAME.obj; one runs alone, two fight")
      ->required()
      ->expected(1, static_cast<int>(rules::kMostWarriors));
  // Kept as text, so that an empty string can mean "not given" and any number, 0 included, stays a
  // valid seed.
  app.add_option("--seed", options.seed,
                 "Tournament seed, 0 to 18446744073709551615: play round --round of the pair's match");
  app.add_option("--round", options.round, "The round of the match to play, 0 to 2147483646 (default 0)")
      ->check(CLI::Range(0, kLastRound));
  app.add_option("--at", options.atText,
                 "Place by hand: Program #1 at ADDRESS and Program #2 at 0 (ADDRESS,ADDRESS: at the second); "
                 "with --hill, Program #2 at ADDRESS; with --melee, warriors 2 ... W at A2,...,AW");
  addHillOptions(app, options.rules);
  // Without allow_extra_args(false), a -D that fills a vector would also swallow the arguments
  // after it, such as a WARRIOR.
  app.add_option("-D,--define", options.values,
                 "With --hill: NAME=VALUE, set in every source (its EQU of NAME, else a name it uses)")
      ->allow_extra_args(false);
}

// Looks at the words as loaded, not at what is executed: an LDP that is never reached still
// counts. That errs towards playing the earlier rounds.
bool usesPSpace(const Warrior& warrior) {
  return std::any_of(warrior.words.begin(), warrior.words.end(), [](const Instruction& word) {
    return word.opcode() == Opcode::LDP || word.opcode() == Opcode::STP;
  });
}

// Builds the match at its first round and then moves it, either by playing or by handing it a
// placement sequence that was moved on by itself.
ChosenMelee chooseMelee(const RoundOptions& options, std::string_view tool) {
  if (options.rules.hill.empty()) {
    fail(toolError(tool, "--melee: needs --hill NAME: a battle of many is played by a hill's rules"));
  }
  if (!options.seed.empty() && options.rules.placementSeed) {
    fail(toolError(tool, "--seed: the battle's first random value is --placement-seed; give one of them"));
  }
  // Reads the raw text, since options.at is filled by chooseRound alone and holds two addresses at
  // most, while a battle needs one for each warrior but the first.
  const bool at = !options.atText.empty();
  if (at && (!options.seed.empty() || options.rules.placementSeed)) {
    fail(toolError(tool, "--at: the warriors are placed by hand in every round; --seed and --placement-seed "
                         "place them from the battle's random value"));
  }
  std::optional<PlaySettings> chosen = chosenRules(options, tool);
  const auto size = static_cast<std::uint32_t>(options.warriors.size());
  // Asked with the number of warriors named on the command line, before any of them is loaded.
  if (const auto fault = meleeSettingsFault(chosen->settings, size)) {
    fail(toolError(tool, *fault));
  }
  std::optional<std::vector<std::uint32_t>> places;
  // The places depend on the settings and the number of warriors alone, so a bad list is refused
  // before loading.
  if (at) {
    places = meleePlaces(options.atText, size, chosen->settings, tool);
  }
  // WARRIORS is the battle's size in every source, unless -D sets it.
  chosen->values.insert(chosen->values.begin(), Definition{"WARRIORS", size});
  WarriorLoad load = loadRound(options, chosen);
  ChosenMelee melee;
  melee.warriors = std::move(load.warriors);
  melee.settings = chosen->settings;
  // Collected in the warriors' order; together with the tournament seed they make the battle's
  // random value, unless --placement-seed gives it directly. For --at the seed is a plain 0, so
  // none is drawn or announced.
  std::vector<std::uint64_t> hashes;
  for (const Warrior& warrior : melee.warriors) {
    melee.programs.push_back(matchProgram(warrior));
    hashes.push_back(warrior.hash);
  }
  // Placed by hand, the battle's random value places nobody.
  const std::int32_t s = chosen->placementSeed ? *chosen->placementSeed
                         : at                  ? meleeSeed(0, hashes)
                                               : meleeSeed(chosenSeed(options, tool), hashes);
  // Comes back empty when the memory cannot be had, which is refused here before the core is used.
  melee.core = meleeCore(melee.settings, size);
  if (!melee.core) {
    fail(toolError(tool, "there is not enough memory for a core of " + std::to_string(melee.settings.coreSize) +
                             " words"));
  }
  melee.match = std::make_unique<MeleeMatch>(melee.settings, melee.programs,
                                             std::vector<std::int64_t>(size + 1, 0), s);
  melee.round = options.round ? *options.round : 0;
  // The command line's own range check keeps negative numbers out; this one covers options that
  // were filled in some other way.
  if (melee.round < 0) {
    fail(toolError(tool, "--round: " + std::to_string(melee.round) + " is not a round (0 or more)"));
  }
  // The rounds before it: played where P-space may carry something into it,
  // else only placed.
  const bool pSpaceRead = melee.settings.pSpaceSize > 0 && std::ranges::any_of(melee.programs, readsPSpace);
  // A second placement sequence from the same settings, size and random value as the match, so it
  // can be advanced without playing a battle.
  MeleePlacements placements(melee.settings, size, s);
  // Fixed in both, so that the places agree whichever of the two is moved on below.
  if (places) {
    melee.match->fixPlaces(*places);
    placements.fix(*places);
  }
  // One of the two moves, not both: for round 3 the match plays rounds 0, 1 and 2, or the sequence
  // steps three times.
  for (std::int32_t k = 0; k < melee.round; ++k) {
    if (pSpaceRead) {
      melee.match->play(*melee.core);
    } else {
      placements.next();
    }
  }
  // Hands the advanced sequence to the match, which has stood at round 0 until now. For round 0 it
  // is already in place.
  if (!pSpaceRead && melee.round > 0) {
    melee.match->skipTo(placements);
  }
  return melee;
}

// Three ways lead out: a single run, a round placed by hand without a hill, and a round of a
// match. Each sets both `match` and `again`, and the two have to describe the same start.
ChosenRound chooseRound(const RoundOptions& given, std::string_view tool) {
  if (given.warriors.size() > 2) {
    fail(toolError(tool, "one warrior runs alone and two fight, not " + std::to_string(given.warriors.size())));
  }
  // A copy, because the parsed addresses are stored in it; they have to be there before
  // checkCombinations reads them.
  RoundOptions options = given;
  options.at = atAddresses(options.atText, tool);
  checkCombinations(options, tool);
  const std::optional<PlaySettings> chosen = chosenRules(options, tool);
  WarriorLoad load = loadRound(options, chosen);
  ChosenRound round;
  round.warriors = std::move(load.warriors);
  round.hillArithmetic = chosen && chosen->hillArithmetic;
  // The core size is the one that the load settled on, which need not have been named on the
  // command line.
  round.rules.emplace(
      MatchRules::chosen(load.coreSize.size, chosen ? std::optional(chosen->settings) : std::nullopt));
  // A reference into `round`; the lambdas below capture it by value and so hold their own copy of
  // the rules, which stays valid when `round` is moved to the caller.
  const MatchRules& rules = *round.rules;
  const std::uint32_t coreSize = rules.coreSize();
  round.player = rules.player();
  if (!round.player) {
    fail(toolError(tool, "there is not enough memory for a core of " + std::to_string(coreSize) + " words"));
  }
  // Made from the warriors in `round`, not from the load they were moved out of, because `again`
  // goes on reading them after this function returns.
  std::vector<MatchProgram> programs;
  for (const Warrior& warrior : round.warriors) {
    programs.push_back(matchProgram(warrior));
  }
  // A warrior alone needs no placement, and its seed, round and addresses were refused by
  // checkCombinations; round.round stays 0.
  if (programs.size() == 1) {
    round.match = rules.singleRun(programs[0]);
    round.again = [rules, program = programs[0]] { return rules.singleRun(program); };
    return round;
  }
  // The numbers may be negative or huge as parsed, so they are checked before the casts to 32 bits
  // below.
  for (const std::int64_t address : options.at) {
    if (address < 0 || address >= static_cast<std::int64_t>(coreSize)) {
      fail(toolError(tool, "--at: " + std::to_string(address) + " is not an address in a core of " +
                               std::to_string(coreSize) + " words (0 to " + std::to_string(coreSize - 1) + ")"));
    }
  }
  // "--at 500" puts Program #1 at 500 and Program #2 at 0; "--at 500,20" puts Program #2 at 20. No
  // random value is involved, so this path ends before one is chosen.
  if (!options.at.empty() && !chosen) {
    RoundSetup setup = fixedRound(static_cast<std::uint32_t>(options.at[0]));
    setup.load[1] = options.at.size() == 2 ? static_cast<std::uint32_t>(options.at[1]) : 0;
    round.match = placedRound(coreSize, programs, setup);
    round.again = [coreSize, programs, setup] { return placedRound(coreSize, programs, setup); };
    return round;
  }
  std::int32_t s = 0;
  if (chosen && chosen->placementSeed) {
    s = *chosen->placementSeed;
  } else {
    // A placement fault counts only when the rules cannot place the pair either.
    if (const auto fault = placementFault(load.coreSize, tool); fault && !rules.canPlace()) {
      fail(*fault);
    }
    // With --at and no --seed the value is a fixed 0, so that no seed is drawn and announced for a
    // round placed by hand.
    const std::uint64_t seed = !options.at.empty() && options.seed.empty() ? 0 : chosenSeed(options, tool);
    s = pairSeed(seed, round.warriors[0], round.warriors[1]);
  }
  // A match long enough to hold any round that --round can name.
  constexpr std::int32_t kRounds = std::numeric_limits<std::int32_t>::max();
  // Remembers the address and also, by being set, tells `again` which kind of match to build.
  std::optional<std::uint32_t> fixed;
  if (!options.at.empty()) {
    // "0,400" passes and means the same as "400", as back() below takes the last number in both
    // forms.
    if (options.at.size() == 2 && options.at[0] != 0) {
      fail(toolError(tool, "--at: with --hill, Program #1 is loaded at 0; give Program #2's address alone"));
    }
    // `chosen` is set here: addresses without rules have already returned above.
    const std::uint32_t distance = chosen->settings.minDistance;
    const auto address = static_cast<std::uint32_t>(options.at.back());
    if (address < distance || address > coreSize - distance) {
      fail(toolError(tool, "--at: " + std::to_string(address) + " is closer to Program #1 at 0 than the hill's " +
                               std::to_string(distance) + " words (give " + std::to_string(distance) + " to " +
                               std::to_string(coreSize - distance) + ")"));
    }
    fixed = address;
    round.match = rules.fixedMatch({programs[0], programs[1]}, address, s, kRounds);
  } else {
    round.match = rules.match({programs[0], programs[1]}, s, kRounds);
  }
  round.round = options.round ? *options.round : 0;
  // One warrior with a P-space instruction is enough, but the rules must give P-space some room
  // too.
  const bool pSpaceRead = chosen && chosen->settings.pSpaceSize > 0 &&
                          (usesPSpace(round.warriors[0]) || usesPSpace(round.warriors[1]));
  moveTo(*round.match, *round.player, round.round, pSpaceRead, tool);
  // An empty setup means that no placement was found, and the last lambda below dereferences it.
  if (!round.match->setup()) {
    fail(toolError(tool, "the programs cannot be placed in a core of " + std::to_string(coreSize) + " words"));
  }
  const MatchPrograms pair = {programs[0], programs[1]};
  // The checkpoint is taken after moveTo, so it holds what the earlier rounds left behind. `again`
  // restores it into a fresh match of the same kind and has no need to play those rounds again.
  if (const std::optional<Match94Checkpoint> checkpoint = round.match->checkpoint()) {
    round.again = [rules, pair, fixed, s, checkpoint = *checkpoint] {
      std::unique_ptr<MatchRounds> match =
          fixed ? rules.fixedMatch(pair, *fixed, s, kRounds) : rules.match(pair, s, kRounds);
      match->restore(checkpoint);
      return match;
    };
  } else {
    // Without a checkpoint the placement is all that matters, so a copy of this round's setup is
    // enough to build it again.
    round.again = [coreSize, programs, setup = *round.match->setup()] {
      return placedRound(coreSize, programs, setup);
    };
  }
  return round;
}
