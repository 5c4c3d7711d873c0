/*
 * Keeps the state that a '94 match carries from round to round: the random value behind warrior
 * 2's address, the scores and both P-spaces. Each round runs setUp, a battle run by the caller,
 * then finish, which adds the points, sets the result cells and moves the random value on. The
 * core reaches the P-space through views that point into MatchPSpace, so what a battle stores
 * there is still present in the next round. checkpoint, restore and skipTo move the match to
 * another round without playing the ones between.
 */
#include "match94.h"

#include <algorithm>
#include <cassert>

#include "placement.h"

std::optional<std::string> settingsFault(const HillSettings& s) {
  if (auto fault = battleSettingsFault(s)) {
    return fault;
  }
  // A match is a battle of two warriors.
  return duelFault(s);
}

std::optional<std::string> battleSettingsFault(const HillSettings& s) {
  if (s.coreSize == 0 || s.coreSize > rules::kLargestCoreSize) {
    return "core size " + std::to_string(s.coreSize) + " is outside 1 to " + std::to_string(rules::kLargestCoreSize);
  }
  if (s.maxProcesses == 0) {
    return "a warrior needs room for at least one process";
  }
  if (s.maxCycles == 0 || s.maxCycles > (1u << 30)) {
    return "cycles " + std::to_string(s.maxCycles) + " are outside 1 to " + std::to_string(1u << 30);
  }
  if (2 * std::uint64_t{s.minDistance} > std::uint64_t{s.coreSize} + 1) {
    return "a minimum distance of " + std::to_string(s.minDistance) + " leaves no room for two warriors in a core of " +
           std::to_string(s.coreSize);
  }
  if (s.pSpaceSize > s.coreSize) {
    return "a P-space of " + std::to_string(s.pSpaceSize) + " cells is larger than the core";
  }
  return std::nullopt;
}

// The has_value test matters because two empty optionals compare equal: without it, two warriors
// that give no PIN would share their cells. When they do share, cells_[1] stays empty and both
// warriors use cells_[0].
MatchPSpace::MatchPSpace(std::uint32_t size, std::uint32_t coreSize,
                         const std::array<std::optional<std::int64_t>, 2>& pins)
    : size_(size),
      coreSize_(coreSize),
      shared_(pins[0].has_value() && pins[0] == pins[1]),
      results_{coreSize - 1, coreSize - 1} {
  cells_[0].assign(size, 0);
  if (!shared_) {
    cells_[1].assign(size, 0);
  }
}

// The view holds bare pointers into this object, so it must not outlive it. The vectors keep their
// size after the constructor, and load fills them in place, so a view stays valid across rounds.
PSpaceView MatchPSpace::view(int warrior) {
  const auto w = static_cast<std::size_t>(warrior);
  std::vector<std::uint32_t>& cells = cells_[shared_ ? 0 : w];
  return {cells.data(), &results_[w], size_};
}

void MatchPSpace::endRound(const BattleResult& result) {
  // In a core of 2 words, two survivors give 2 % 2 = 0, the same value a dead warrior reads.
  const auto left = static_cast<std::uint32_t>(result.survivors()) % coreSize_;
  for (std::size_t w = 0; w < 2; ++w) {
    results_[w] = result.alive[w] ? left : 0;
  }
}

std::uint32_t MatchPSpace::cell(int warrior, std::uint32_t index) const {
  assert(index < size_);
  const auto w = static_cast<std::size_t>(warrior);
  return index == 0 ? results_[w] : cells_[shared_ ? 0 : w][index];
}

Match94::Match94(const HillSettings& settings, const MatchPrograms& warriors, std::int32_t firstRandom)
    : settings_(settings),
      warriors_(warriors),
      random_(firstRandom),
      pSpace_(settings.pSpaceSize, settings.coreSize, {warriors[0].pin, warriors[1].pin}) {
  assert(!settingsFault(settings));
  assert(firstRandom > 0);
}

// Only reads random_, so repeated calls give the same address until finish, skipTo or restore
// changes it.
std::uint32_t Match94::secondAddress() const {
  if (fixedSecond_) {
    return *fixedSecond_;
  }
  const std::uint32_t range = settings_.coreSize + 1 - 2 * settings_.minDistance;
  return settings_.minDistance + static_cast<std::uint32_t>(random_) % range;
}

void Match94::setUp(Core& core) {
  assert(core.coreSize() == settings_.coreSize);
  core.clear();
  core.load(warriors_[0].words, 0, 0, warriors_[0].startOffset);
  core.load(warriors_[1].words, secondAddress(), 1, warriors_[1].startOffset);
  core.setPSpace(0, pSpace_.view(0));
  core.setPSpace(1, pSpace_.view(1));
}

std::array<std::int32_t, 2> Match94::finish(const BattleResult& result) {
  const std::array<std::int32_t, 2> points = roundPoints(result);
  scores_[0] += points[0];
  scores_[1] += points[1];
  pSpace_.endRound(result);
  random_ = Placement(random_).next();
  ++round_;
  return points;
}

void MatchPSpace::save(Match94Checkpoint& checkpoint) const {
  checkpoint.results = results_;
  for (std::size_t w = 0; w < 2; ++w) {
    checkpoint.cells[w].clear();
    // Starts at 1 because cell 0 is kept in results_, not in these vectors.
    for (std::uint32_t i = 1; i < cells_[w].size(); ++i) {
      if (cells_[w][i] != 0) {
        checkpoint.cells[w].emplace_back(i, cells_[w][i]);
      }
    }
  }
}

void MatchPSpace::load(const Match94Checkpoint& checkpoint) {
  results_ = checkpoint.results;
  for (std::size_t w = 0; w < 2; ++w) {
    // The checkpoint leaves out cells that are zero, so whatever the vectors held before must be
    // wiped first.
    std::fill(cells_[w].begin(), cells_[w].end(), 0u);
    for (const auto& [index, value] : checkpoint.cells[w]) {
      if (index < cells_[w].size()) {
        cells_[w][index] = value;
      }
    }
  }
}

Match94Checkpoint Match94::checkpoint() const {
  Match94Checkpoint checkpoint;
  checkpoint.round = round_;
  checkpoint.random = random_;
  pSpace_.save(checkpoint);
  return checkpoint;
}

void Match94::restore(const Match94Checkpoint& checkpoint) {
  round_ = checkpoint.round;
  random_ = checkpoint.random;
  pSpace_.load(checkpoint);
}

void Match94::skipTo(std::int32_t round, const std::optional<BattleResult>& last) {
  assert(round >= round_);
  Placement generator(random_);
  // One step of the generator for each round skipped, as finish would have taken; from round 3 to
  // round 10 that is 7 steps.
  generator.skip(static_cast<std::uint64_t>(round - round_));
  round_ = round;
  random_ = generator.state();
  if (last) {
    pSpace_.endRound(*last);
  }
}

std::int32_t firstRandomOf(std::uint64_t seed) {
  constexpr std::uint64_t kValues = 2147483646;  // 1 ... 2^31 - 2
  // Seed 0 gives 1, seed 2147483645 gives 2147483646, and seed 2147483646 wraps round to 1, so the
  // generator is not handed 0.
  return static_cast<std::int32_t>(seed % kValues + 1);
}
