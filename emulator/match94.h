#pragma once

// A match of two warriors under the '94 rules: warrior 1 at address 0 and
// warrior 2 at a distance drawn from the match's own random value, the
// first move alternating from round to round, each warrior's P-space kept
// from round to round, and the points of every round. Everything belongs to
// the match, so that any number of matches can run side by side.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core.h"
#include "hill_settings.h"
#include "match.h"

// Why the settings cannot make a match, or nothing: a core of 1 to
// kLargestCoreSize words, at least one process, at least one cycle and at
// most 2^30 (two warriors' turns must fit the budget), a minimum distance
// that leaves room for warrior 2 (2 x distance at most core size + 1), a
// P-space no larger than the core, and battles of two warriors (duelFault).
std::optional<std::string> settingsFault(const HillSettings& settings);
// The same but for the last: what a battle of many warriors needs of any
// row, a multi-warrior hill's too (melee_match.h checks the rest).
std::optional<std::string> battleSettingsFault(const HillSettings& settings);

// Where a match stands before one of its rounds: enough to play that round
// and the ones after it without those before. The scores are not part of it.
struct Match94Checkpoint {
  std::int32_t round = 0;
  std::int32_t random = 0;  // the placement's random value of the round
  std::array<std::uint32_t, 2> results{};  // what each warrior's cell 0 reads
  // Cells 1 ... size - 1 that are not zero, by index: warrior 1's, then
  // warrior 2's (none for a shared P-space).
  std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, 2> cells;
};

// The P-space of the two warriors of a match: `size` cells each, zero at the
// start; cell 0 of each reads the warrior's result of the last round (core
// size - 1 before the first, then 0 when it died, else the number of
// warriors left). Warriors with the same PIN share cells 1 ... size - 1;
// each keeps its own result cell.
class MatchPSpace {
 public:
  MatchPSpace(std::uint32_t size, std::uint32_t coreSize, const std::array<std::optional<std::int64_t>, 2>& pins);
  MatchPSpace(const MatchPSpace&) = delete;
  MatchPSpace& operator=(const MatchPSpace&) = delete;

  PSpaceView view(int warrior);
  // Sets both result cells from the round's outcome.
  void endRound(const BattleResult& result);
  // What warrior's cell `index` (below size()) reads now.
  std::uint32_t cell(int warrior, std::uint32_t index) const;
  std::uint32_t size() const { return size_; }
  bool shared() const { return shared_; }
  // Every cell as Match94Checkpoint keeps them, and back.
  void save(Match94Checkpoint& checkpoint) const;
  void load(const Match94Checkpoint& checkpoint);

 private:
  std::uint32_t size_;
  // A round's result goes into cell 0 as a residue of the core size, as
  // every value a step can load is: in a core of no more words than
  // warriors, S itself would not be one.
  std::uint32_t coreSize_;
  bool shared_;
  std::array<std::vector<std::uint32_t>, 2> cells_;
  std::array<std::uint32_t, 2> results_;
};

// The rounds of a match, one after another.
class Match94 {
 public:
  // `settings` must have no fault (settingsFault); firstRandom is the
  // random value of the first round's placement, 1 ... 2^31 - 2.
  Match94(const HillSettings& settings, const MatchPrograms& warriors, std::int32_t firstRandom);

  // The next round, counted from 0; where warrior 2 is loaded in it; which
  // warrior moves first (warrior 1 in round 0, then alternately).
  std::int32_t round() const { return round_; }
  std::uint32_t secondAddress() const;
  // Loads warrior 2 at `address` (below the core size) in every round from
  // now on instead of at a drawn one, as the hills' fixed position does;
  // the random value still moves on from round to round.
  void fixSecondAddress(std::uint32_t address) { fixedSecond_ = address; }
  int firstMover() const { return ::firstMover(round_); }
  // Executions of a round: both warriors' cycles.
  std::int32_t budget() const { return 2 * static_cast<std::int32_t>(settings_.maxCycles); }

  // Clears the core (of the settings' core size and processes) and loads
  // both warriors for the next round, with their P-space.
  void setUp(Core& core);
  // Ends the next round with its result: points, P-space results, and the
  // random value moves on. Returns the points of the round.
  std::array<std::int32_t, 2> finish(const BattleResult& result);

  const std::array<std::int32_t, 2>& scores() const { return scores_; }
  const MatchPSpace& pSpace() const { return pSpace_; }
  const HillSettings& settings() const { return settings_; }

  // Moves the match to the start of `round` without playing the rounds
  // before it: the placement's random value of that round follows from the
  // first one alone, and each warrior's result cell is set from how the
  // round before it ended (`last`; none before round 0). The other P-space
  // cells keep what they hold, which is right when no STP ran in the rounds
  // skipped; the scores are not changed.
  void skipTo(std::int32_t round, const std::optional<BattleResult>& last);

  // Where the match stands now, and a return to such a point of the same
  // match (the same settings and warriors).
  Match94Checkpoint checkpoint() const;
  void restore(const Match94Checkpoint& checkpoint);

 private:
  HillSettings settings_;
  MatchPrograms warriors_;
  std::int32_t random_;
  std::optional<std::uint32_t> fixedSecond_;
  std::int32_t round_ = 0;
  std::array<std::int32_t, 2> scores_{0, 0};
  MatchPSpace pSpace_;
};

// The random value of a match's first placement from any 64-bit seed: one
// of 1 ... 2^31 - 2, the values that the generator never leaves.
std::int32_t firstRandomOf(std::uint64_t seed);
