#pragma once

// The rules that a tool plays its matches by, chosen once: the object
// format's rules (Zunak's) in a core of some size, or the '94 rules with a
// hill's settings. Everything a tool needs to play and record matches comes
// from here, so that no tool tells the rule sets apart:
//
//   MatchRules    made once from the chosen rules
//   MatchPlayer   a core for those rules, one per thread
//   MatchRounds   the rounds of one match in order: the setup of each, the
//                 play (plain or observed) of the next, parts that other
//                 threads can play, checkpoints where the rules have them
//
// What differs between the rule sets stays in match_rules.cpp: how each
// round is placed, its budget, the P-space carried from round to round, and
// so whether the rounds of one match can be played apart. A round is played
// through one virtual call; its steps run in the core's own battle loop.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core.h"
#include "hill_settings.h"
#include "instruction.h"
#include "match.h"
#include "match94.h"
#include "placement.h"

class MatchRounds;

// A core made for one MatchRules, which every match of those rules plays
// on, one round at a time. One player serves one thread; players share
// nothing.
class MatchPlayer {
 public:
  virtual ~MatchPlayer() = default;
  MatchPlayer(const MatchPlayer&) = delete;
  MatchPlayer& operator=(const MatchPlayer&) = delete;

  // The processes of `program` (0 or 1) waiting now: at the end of a round,
  // those it ended with.
  virtual std::uint32_t processes(int program) const = 0;
  // The addresses that those processes of `program` will run, in order.
  virtual std::vector<std::uint32_t> waiting(int program) const = 0;
  // The rules of the core it plays on.
  virtual Rules rules() const = 0;
  // Writes every word of the core once and clears it again, so that the
  // rounds after it find every page of its memory mapped, as they are after
  // many rounds of a long match (the benchmarks measure rounds both ways).
  virtual void touchEveryPage() = 0;

 protected:
  MatchPlayer() = default;
};

// One step of an observed round, as the program that moved left it.
struct ObservedStep {
  int program = 0;
  StepRecord record;
  // The word at each address of record.writes (in their order), as it is
  // after the step.
  std::array<Instruction, StepRecord::kMaxWrites> written{};
  std::uint32_t processes = 0;  // the program's processes after the step
  // Under rules with P-space: the cell of the moving program's P-space that
  // the step changed (an STP), by index, with its value after the step.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pSpaceWrite;
};

// A word that an observer puts into the core between two steps.
struct CoreEdit {
  std::uint32_t address = 0;  // below the core size
  Instruction word;
};

// Told of every step of an observed round, in order.
class RoundObserver {
 public:
  virtual ~RoundObserver() = default;
  virtual void stepped(const ObservedStep& step) = 0;
  // Words to put into the core after `stepsDone` steps (0: before the
  // first), before the next step runs; none unless overridden. The round
  // goes on with them as if a step had written them.
  virtual std::span<const CoreEdit> edits(std::int32_t stepsDone) {
    (void)stepsDone;
    return {};
  }
};

// What a warrior's P-space held at the end of an observed round: cell 0 (its
// result of this round, once the round has ended) and every cell whose value
// one of its STPs changed during the round, by index, with its value at the
// end.
struct PSpaceCells {
  std::uint32_t resultBefore = 0;  // what cell 0 read when the round began
  std::uint32_t result = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> written;
};

struct ObservedRound {
  BattleResult result;
  // Under rules with P-space: one entry per warrior; else none.
  std::vector<PSpaceCells> pSpace;
};

// The rounds of one match under one MatchRules, from the next on. Each is
// played on a MatchPlayer of the same rules.
class MatchRounds {
 public:
  virtual ~MatchRounds() = default;
  MatchRounds(const MatchRounds&) = delete;
  MatchRounds& operator=(const MatchRounds&) = delete;

  // The next round, counted from the match's first, and how many rounds
  // are left to play.
  virtual std::int32_t round() const = 0;
  virtual std::int32_t roundsLeft() const = 0;
  // The programs, Program #1 first: two, or one for a single run; and the
  // words of the core they play in.
  virtual std::span<const MatchProgram> programs() const = 0;
  virtual std::uint32_t coreSize() const = 0;
  // The instructions that the next round may execute before it is a draw.
  virtual std::int32_t budget() const = 0;

  // Where the programs of the next round are loaded and which moves first;
  // nothing when they cannot be placed (a core of 199 words, under Zunak's
  // rules).
  virtual std::optional<RoundSetup> setup() const = 0;
  // What each warrior's P-space cells read before the next round (index 0
  // is its result cell), under rules with P-space; else nothing.
  virtual std::vector<std::vector<std::uint32_t>> pSpaceCells() const { return {}; }

  // Plays the next round on `player` and moves on to the one after it: its
  // points are given, the P-space that the rules keep takes its results.
  // The next round must be left and placed (setup()).
  virtual BattleResult play(MatchPlayer& player) = 0;
  // The same round, with the same outcome, counting what each program did
  // into `counts` (Core::runCountedBattle), on a player made counted.
  virtual BattleResult playCounted(MatchPlayer& player, BattleCounts& counts) = 0;
  // The same round, step by step through the core's plain turns, with the
  // same outcome; `observer` is told of every step.
  virtual ObservedRound playObserved(MatchPlayer& player, RoundObserver& observer) = 0;

  // The next rounds as a match of their own, which this one then no longer
  // plays: at most `most` rounds (at least 1) when the rules play each round
  // apart from those before it, else all that are left (see
  // MatchRules::partRounds).
  virtual std::unique_ptr<MatchRounds> splitOff(std::int32_t most) = 0;

  // Moves on to round `round` (not before round()) as the rules need: the
  // rounds before it are played, unobserved, where later rounds depend on
  // them, else only placed. Returns false, standing between two rounds,
  // when `stop` (if set) became true.
  virtual bool advanceTo(std::int32_t round, MatchPlayer& player, const std::atomic<bool>* stop = nullptr) = 0;
  // Moves on to round `round` without playing the rounds before it, taking
  // `last` as how the round before it ended (none before the first): the
  // round that advanceTo reaches when those rounds leave nothing else that
  // a later round reads (under the '94 rules, when neither warrior holds an
  // STP).
  virtual void skipTo(std::int32_t round, const std::optional<BattleResult>& last) = 0;

  // Where the match stands before its next round, under rules whose rounds
  // depend on those before them ('94); nothing under the others, whose
  // rounds set up alone. restore returns to a checkpoint of the same match.
  virtual std::optional<Match94Checkpoint> checkpoint() const = 0;
  virtual void restore(const Match94Checkpoint& checkpoint) = 0;

 protected:
  MatchRounds() = default;
};

class MatchRules {
 public:
  // Zunak's rules in a core of coreSize words (1 ...
  // kLargestCoreSize).
  static MatchRules zunak(std::uint32_t coreSize);
  // The '94 rules with these settings, which must have no settingsFault.
  static MatchRules hill(const HillSettings& settings);
  // hill(*settings) when there are settings, else zunak(coreSize).
  static MatchRules chosen(std::uint32_t coreSize, const std::optional<HillSettings>& settings);

  std::uint32_t coreSize() const { return coreSize_; }
  // The '94 rules' settings, or nothing: for the tools' reports.
  const std::optional<HillSettings>& hillSettings() const { return hill_; }

  // Whether the rounds of a match can be placed: under the '94 rules always
  // (their settings leave room); under Zunak's, in every core but one of
  // rules::kPlacementMargin words.
  bool canPlace() const;

  // The rounds in each part that splitOff(most) cuts a match of `rounds`
  // rounds into (the last part may be shorter): `most` when every round is
  // played apart from those before it, else `rounds` (at least 1), since
  // under the '94 rules a round depends on the ones before it (P-space).
  std::int32_t partRounds(std::int32_t most, std::int32_t rounds) const;

  // A player for one thread; nothing when the memory for its core cannot be
  // had. With `counted`, also the memory to count its rounds'
  // (MatchRounds::playCounted).
  std::unique_ptr<MatchPlayer> player(bool counted = false) const;

  // The match of `programs` (Program #1 first) over `rounds` rounds from
  // round 0, placed from the random value s (1 ... 2^31 - 2: a pair's seed,
  // or the '94 rules' first random value).
  std::unique_ptr<MatchRounds> match(const MatchPrograms& programs, std::int32_t s, std::int32_t rounds) const;
  // The same match under the '94 rules with Program #2 loaded at
  // `secondAddress` (below the core size) in every round, Program #1 at 0:
  // the hills' fixed position. Only for rules made by hill().
  std::unique_ptr<MatchRounds> fixedMatch(const MatchPrograms& programs, std::uint32_t secondAddress, std::int32_t s,
                                          std::int32_t rounds) const;
  // One round of `program` alone, loaded at 0, until it has no process left
  // or its turns are spent (under the '94 rules, its cycles; with an empty
  // P-space of its own).
  std::unique_ptr<MatchRounds> singleRun(const MatchProgram& program) const;

 private:
  MatchRules(std::uint32_t coreSize, std::optional<HillSettings> hill) : coreSize_(coreSize), hill_(hill) {}

  std::uint32_t coreSize_;
  std::optional<HillSettings> hill_;
};

// One round of one or two programs (Program #1 first) placed by hand, under
// Zunak's rules, the only ones that place by hand: loaded at
// setup.load (in program order, so that a later program overwrites the
// words they share), setup.first (below the number of programs) moving
// first. A round of one program is a single run. It plays on a player of
// MatchRules::zunak(coreSize).
std::unique_ptr<MatchRounds> placedRound(std::uint32_t coreSize, std::span<const MatchProgram> programs,
                                         const RoundSetup& setup);

enum class MatchEnd {
  Played,           // every round was played
  PlacementFailed,  // no placement was found before round roundsPlayed
  NoSurvivor,       // round roundsPlayed left neither program alive
};

struct MatchResult {
  std::array<std::int32_t, 2> scores{0, 0};
  std::int32_t roundsPlayed = 0;
  MatchEnd end = MatchEnd::Played;
};

// Where the programs of a round go, or nothing when they cannot be placed.
using PlaceRound = std::function<std::optional<ProgramAddresses>(std::int32_t round)>;
// Told of every round played, with its result, after its points were added.
using RoundDone = std::function<void(std::int32_t round, const BattleResult& result)>;

// Zunak's match: rounds 0 ... rounds - 1 (at least one round) of two
// programs under Zunak's rules on `player` (of MatchRules::zunak(coreSize)),
// each placed by hand before it (placedRound), the program at index round
// mod 2 moving second. Stops early at a round that cannot be placed or that
// leaves no program alive, which then adds nothing to the scores and is not
// passed to roundDone.
MatchResult playMatch(MatchPlayer& player, std::uint32_t coreSize, const MatchPrograms& programs,
                      std::int32_t rounds, const PlaceRound& place, const RoundDone& roundDone = {});

// The same, with placement drawn from `placement` for the core's size.
MatchResult playMatch(MatchPlayer& player, std::uint32_t coreSize, const MatchPrograms& programs,
                      std::int32_t rounds, Placement& placement, const RoundDone& roundDone = {});
