#pragma once

// A battle of W warriors (1 ... rules::kMostWarriors) under the '94 rules,
// round after round, as the public hills play their battles of many:
//
// - warrior 1 at address 0, the others placed from the battle's random
//   value (placeMelee for three or more; two as in a duel, one alone);
// - round k's first mover is warrior k mod W, then the warriors alive take
//   turns in the order named (playMeleeTurns, turns.h) from a budget of
//   W x MAXCYCLES executions;
// - each survivor of a round with S survivors is credited a round
//   "survived with S" and the points of S (a table given by the caller, the
//   same for every round); each warrior that died a loss;
// - cell 0 of a survivor's P-space reads S in the next round, a dead
//   warrior's 0 (CORESIZE - 1 before the first round); warriors with the
//   same PIN share cells 1 ... PSPACESIZE - 1.
//
// A battle of two is exactly the duel of Match94.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "battle_result.h"
#include "core.h"
#include "hill_settings.h"
#include "match.h"

// Why no battle of `warriors` can be played under `settings` (which have no
// battleSettingsFault), or nothing: the warriors' number, and a core too small to
// keep them minDistance apart.
std::optional<std::string> meleeSettingsFault(const HillSettings& settings, std::size_t warriors);

// Where the warriors of one round go and who moves first.
struct MeleeSetup {
  std::int32_t round = 0;
  std::vector<std::uint32_t> load;  // by warrior, warrior 1's (0) first
  int first = 0;
};

// The placements of a battle's rounds, one after another, from its random
// value alone: what a round's places and first mover are does not depend
// on how the rounds before it went.
class MeleePlacements {
 public:
  MeleePlacements(const HillSettings& settings, std::uint32_t warriors, std::int32_t firstRandom);

  // The next round's setup, then moves on to the round after it.
  MeleeSetup next();
  std::int32_t round() const { return round_; }
  // Loads every round from the next on at `load` (by warrior, warrior 1's
  // 0 first), as placed by hand; the first movers go on as before.
  void fix(std::vector<std::uint32_t> load) { fixed_ = std::move(load); }

 private:
  HillSettings settings_;
  std::uint32_t warriors_;
  std::int32_t random_;
  std::int32_t round_ = 0;
  std::optional<std::vector<std::uint32_t>> fixed_;
};

// The P-space of a battle's warriors.
class MeleePSpace {
 public:
  MeleePSpace(std::uint32_t size, std::uint32_t coreSize, std::span<const MatchProgram> programs);
  MeleePSpace(const MeleePSpace&) = delete;
  MeleePSpace& operator=(const MeleePSpace&) = delete;

  PSpaceView view(int warrior);
  void endRound(const MeleeResult& result);
  std::uint32_t cell(int warrior, std::uint32_t index) const;
  std::uint32_t size() const { return size_; }
  // The warrior whose cells 1 ... size - 1 `warrior` uses (itself, or the
  // first named with its PIN).
  int owner(int warrior) const { return owners_[static_cast<std::size_t>(warrior)]; }

 private:
  std::uint32_t size_;
  // A round's result goes into cell 0 as a residue of the core size, as
  // every value a step can load is: in a core of no more words than
  // warriors, S itself would not be one.
  std::uint32_t coreSize_;
  std::vector<int> owners_;
  std::vector<std::vector<std::uint32_t>> cells_;  // by owner; empty for the others
  std::vector<std::uint32_t> results_;
};

// What a warrior has of a battle so far.
struct MeleeTally {
  std::int64_t points = 0;
  std::vector<std::int64_t> survivedWith;  // index S (1 ... W; 0 unused)
  std::int64_t losses = 0;
};

// The rounds of one battle, played in order on cores made for it
// (meleeCore).
class MeleeMatch {
 public:
  // `points` holds the points of a survivor by S (index 0 unused), for
  // S = 1 ... programs.size(); firstRandom is 1 ... 2^31 - 2.
  MeleeMatch(const HillSettings& settings, std::span<const MatchProgram> programs, std::vector<std::int64_t> points,
             std::int32_t firstRandom);

  int warriors() const { return static_cast<int>(programs_.size()); }
  std::int32_t budget() const;
  // The next round's setup.
  const MeleeSetup& setup() const { return setup_; }

  // Plays the next round on `core` and moves on.
  MeleeResult play(Core& core);
  // The same round one recorded step at a time: observe(warrior, record).
  template <class Observer>
  MeleeResult playObserved(Core& core, Observer&& observe) {
    setUp(core);
    const MeleeResult result = core.runMeleeObserved(setup_.first, warriors(), budget(), observe);
    finish(result);
    return result;
  }
  // Plays `setup` (a round of this battle, from MeleePlacements) on `core`
  // with the P-space the match holds, and tallies it: for rounds played
  // apart from each other, when nothing reads P-space.
  MeleeResult playPlaced(Core& core, const MeleeSetup& setup);

  // Loads this round and every later one at `load` (MeleePlacements::fix).
  void fixPlaces(const std::vector<std::uint32_t>& load) {
    placements_.fix(load);
    setup_.load = load;
  }

  // Moves on to the round that `placements` (of this battle) stands at,
  // without playing the rounds before it: for a battle whose rounds read
  // nothing that the ones before them leave.
  void skipTo(const MeleePlacements& placements) {
    placements_ = placements;
    setup_ = placements_.next();
  }

  const std::vector<MeleeTally>& tallies() const { return tallies_; }
  const MeleePSpace& pSpace() const { return pSpace_; }

 private:
  void load(Core& core, const MeleeSetup& setup);
  void setUp(Core& core) { load(core, setup_); }
  void tally(const MeleeResult& result);
  void finish(const MeleeResult& result);

  HillSettings settings_;
  std::vector<MatchProgram> programs_;
  std::vector<std::int64_t> points_;
  MeleePlacements placements_;
  MeleeSetup setup_;
  MeleePSpace pSpace_;
  std::vector<MeleeTally> tallies_;
};

// A core of the settings for battles of `warriors`; null when its memory
// cannot be had.
std::unique_ptr<Core> meleeCore(const HillSettings& settings, std::size_t warriors);

// Whether a program's words hold an LDP, the only instruction that reads
// P-space: a battle of programs without one plays each round the same
// whatever the P-space holds, since no step makes an opcode.
bool readsPSpace(const MatchProgram& program);
