/*
 * Plays the rounds of one battle among warriors under the '94 rules and keeps their scores. Each
 * round's placement comes from a running random value, and the constructor draws the first one, so
 * a setup for the next round is held at all times. Playing a round loads the programs with views
 * of their P-space, runs the core, adds up the points, stores the round's results in P-space and
 * then draws the next setup. Rounds must therefore be played in order, since P-space and the
 * random value carry over from one to the next.
 */
#include "melee_match.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "match94.h"
#include "melee_placement.h"
#include "placement.h"

std::optional<std::string> meleeSettingsFault(const HillSettings& settings, std::size_t warriors) {
  // Capped before narrowing, so that a huge count cannot wrap to a small valid one; one above the
  // limit is enough to be refused.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(warriors, rules::kMostWarriors + 1));
  return meleeFault(count, settings.coreSize, settings.minDistance);
}

MeleePlacements::MeleePlacements(const HillSettings& settings, std::uint32_t warriors, std::int32_t firstRandom)
    : settings_(settings), warriors_(warriors), random_(firstRandom) {
  assert(warriors >= 1 && warriors <= rules::kMostWarriors && firstRandom > 0);
}

MeleeSetup MeleePlacements::next() {
  MeleeSetup setup;
  setup.round = round_;
  // The first move rotates: with three warriors, rounds 0, 1, 2, 3 start with 0, 1, 2, 0.
  setup.first = static_cast<int>(static_cast<std::uint32_t>(round_) % warriors_);
  if (warriors_ >= 3) {
    Placement random(random_);
    setup.load = placeMelee(random, warriors_, settings_.coreSize, settings_.minDistance);
    random_ = random.state();
  } else {
    // One warrior alone, or a duel: the duel's own placement, from the
    // round's value, which then moves on.
    setup.load.assign(warriors_, 0);
    if (warriors_ == 2) {
      // Keeps minDistance words between the load addresses both ways round the core. With 8000
      // words and a distance of 100, range is 7801 and the address lies in 100 ... 7900; a random
      // value of 10000 gives 2199 + 100 = 2299.
      const std::uint32_t range = settings_.coreSize + 1 - 2 * settings_.minDistance;
      setup.load[1] = settings_.minDistance + static_cast<std::uint32_t>(random_) % range;
    }
    random_ = Placement(random_).next();
  }
  // Replaces only the addresses, after the draw, so the random sequence and the first mover are
  // the same as without it.
  if (fixed_) {
    setup.load = *fixed_;
  }
  ++round_;
  return setup;
}

// Results start at coreSize - 1, which is -1 modulo the core size, so a first round can be told
// from a loss (0).
MeleePSpace::MeleePSpace(std::uint32_t size, std::uint32_t coreSize, std::span<const MatchProgram> programs)
    : size_(size),
      coreSize_(coreSize),
      owners_(programs.size()),
      cells_(programs.size()),
      results_(programs.size(), coreSize - 1) {
  for (std::size_t w = 0; w < programs.size(); ++w) {
    owners_[w] = static_cast<int>(w);
    for (std::size_t before = 0; before < w; ++before) {
      // The earliest warrior with the same pin owns the cells: pins 5, none, 5 give owners 0, 1,
      // 2's being 0. Only owners get storage.
      if (programs[w].pin && programs[before].pin == programs[w].pin) {
        owners_[w] = owners_[before];
        break;
      }
    }
    if (owners_[w] == static_cast<int>(w)) {
      cells_[w].assign(size, 0);
    }
  }
}

// Warriors with one pin share the cells but each keeps its own result, which stands in for cell 0.
PSpaceView MeleePSpace::view(int warrior) {
  const auto w = static_cast<std::size_t>(warrior);
  return {cells_[static_cast<std::size_t>(owners_[w])].data(), &results_[w], size_};
}

void MeleePSpace::endRound(const MeleeResult& result) {
  const auto left = static_cast<std::uint32_t>(result.survivors()) % coreSize_;
  for (std::size_t w = 0; w < results_.size(); ++w) {
    results_[w] = result.isAlive(static_cast<int>(w)) ? left : 0;
  }
}

std::uint32_t MeleePSpace::cell(int warrior, std::uint32_t index) const {
  assert(index < size_);
  const auto w = static_cast<std::size_t>(warrior);
  return index == 0 ? results_[w] : cells_[static_cast<std::size_t>(owners_[w])][index];
}

MeleeMatch::MeleeMatch(const HillSettings& settings, std::span<const MatchProgram> programs,
                       std::vector<std::int64_t> points, std::int32_t firstRandom)
    : settings_(settings),
      programs_(programs.begin(), programs.end()),
      points_(std::move(points)),
      placements_(settings, static_cast<std::uint32_t>(programs.size()), firstRandom),
      setup_(placements_.next()),
      pSpace_(settings.pSpaceSize, settings.coreSize, programs),
      tallies_(programs.size()) {
  assert(!battleSettingsFault(settings) && !meleeSettingsFault(settings, programs.size()));
  assert(points_.size() == programs.size() + 1);
  for (MeleeTally& tally : tallies_) {
    tally.survivedWith.assign(programs.size() + 1, 0);
  }
}

// Multiplied in 64 bits and capped, as the product can exceed 32: 80000 cycles for 3 warriors make
// 240000 steps.
std::int32_t MeleeMatch::budget() const {
  return static_cast<std::int32_t>(std::min<std::int64_t>(
      std::int64_t{settings_.maxCycles} * warriors(), std::numeric_limits<std::int32_t>::max()));
}

void MeleeMatch::load(Core& core, const MeleeSetup& setup) {
  assert(core.coreSize() == settings_.coreSize && core.programCount() >= std::max(warriors(), 2));
  core.clear();
  for (int w = 0; w < warriors(); ++w) {
    const MatchProgram& program = programs_[static_cast<std::size_t>(w)];
    core.load(program.words, setup.load[static_cast<std::size_t>(w)], w, program.startOffset);
    core.setPSpace(w, pSpace_.view(w));
  }
}

void MeleeMatch::tally(const MeleeResult& result) {
  const int survivors = result.survivors();
  for (int w = 0; w < warriors(); ++w) {
    MeleeTally& tally = tallies_[static_cast<std::size_t>(w)];
    if (result.isAlive(w)) {
      ++tally.survivedWith[static_cast<std::size_t>(survivors)];
      tally.points += points_[static_cast<std::size_t>(survivors)];
    } else {
      ++tally.losses;
    }
  }
}

// P-space must take the results before the next load, and setup_ is replaced last.
void MeleeMatch::finish(const MeleeResult& result) {
  tally(result);
  pSpace_.endRound(result);
  setup_ = placements_.next();
}

MeleeResult MeleeMatch::play(Core& core) {
  setUp(core);
  const MeleeResult result = core.runMelee(setup_.first, warriors(), budget());
  finish(result);
  return result;
}

// Counts towards the tallies, but neither stores results in P-space nor draws a new setup, so play
// continues from the same setup_.
MeleeResult MeleeMatch::playPlaced(Core& core, const MeleeSetup& setup) {
  load(core, setup);
  const MeleeResult result = core.runMelee(setup.first, warriors(), budget());
  tally(result);
  return result;
}

// Even a lone warrior gets a core for two programs, which load() asserts.
std::unique_ptr<Core> meleeCore(const HillSettings& settings, std::size_t warriors) {
  return Core::create(settings.coreSize, Rules::icws94, settings.maxProcesses,
                      static_cast<std::uint32_t>(std::max<std::size_t>(warriors, 2)));
}

bool readsPSpace(const MatchProgram& program) {
  return std::ranges::any_of(program.words, [](Instruction word) { return word.opcode() == Opcode::LDP; });
}
