/*
 * Plays matches under either rule set through two kinds of object: a player, which owns a core,
 * and the rounds, which know the programs, the next setup and how far the match has come.
 * MatchRules makes both, and they must come from the same rules. Every play method sets up the
 * core, runs one battle and then moves the match on. Rounds under Zunak's rules depend only on the
 * generator, so any stretch can be split off and played elsewhere; '94 rounds read the P-space
 * left by earlier ones, so such a match is handed over whole.
 */
#include "match_rules.h"

#include <algorithm>
#include <cassert>

#include "instruction_set.h"

namespace {

std::uint32_t waiting(const Core& core, int program) { return core.queue(program).size(); }

// A player on a core of the rules that made it.
class CorePlayer final : public MatchPlayer {
 public:
  explicit CorePlayer(std::unique_ptr<Core> core) : core_(std::move(core)) {}

  Core& core() { return *core_; }

  // The :: reaches the free function above, which the member waiting would otherwise hide; this
  // one gives the count, the member the entries themselves.
  std::uint32_t processes(int program) const override { return ::waiting(*core_, program); }
  std::vector<std::uint32_t> waiting(int program) const override { return core_->queue(program).entries(); }
  Rules rules() const override { return core_->rules(); }

  // One write in every 4096 bytes is enough to make the system back that page with memory, so the
  // cost does not fall into the first battle. The clear afterwards leaves the core empty again.
  void touchEveryPage() override {
    constexpr std::uint32_t kWordsPerPage = 4096 / sizeof(Instruction);
    for (std::uint32_t address = 0; address < core_->coreSize(); address += kWordsPerPage) {
      core_->setWord(address, Instruction{});
    }
    core_->clear();
  }

 private:
  std::unique_ptr<Core> core_;
};

// The core of a player that the same rules made as the match that plays on it.
Core& coreOf(MatchPlayer& player, [[maybe_unused]] Rules rules) {
  // Both checks vanish when asserts are off, and the static_cast relies on what they test: the
  // caller must pair a match with a player made by the same rules.
  assert(dynamic_cast<CorePlayer*>(&player) != nullptr);
  Core& core = static_cast<CorePlayer&>(player).core();
  assert(core.rules() == rules);
  return core;
}

// Puts the observer's edits for this point of the round into the core.
void applyEdits(Core& core, RoundObserver& observer, std::int32_t stepsDone) {
  // stepsDone is 0 for the edits that go in before the first step, 1 for those after it, and so
  // on.
  for (const CoreEdit& edit : observer.edits(stepsDone)) {
    assert(edit.address < core.coreSize());
    core.setWord(edit.address, edit.word);
  }
}

// A battle of the programs loaded in `core`, one recorded step at a time:
// afterStep(step) completes what the step did (its P-space write), then
// the observer hears of it and puts in its edits.
template <class AfterStep>
BattleResult runObservedRound(Core& core, int first, int programCount, std::int32_t budget,
                              RoundObserver& observer, const AfterStep& afterStep) {
  // One object serves all steps of the round, so each field must be set anew every time; entries
  // of written at or beyond writeCount still hold words of earlier steps.
  ObservedStep step;
  std::int32_t stepsDone = 0;
  applyEdits(core, observer, stepsDone);
  return core.runObserved(first, programCount, budget, [&](int program, const StepRecord& record) {
    step.program = program;
    step.record = record;
    // The words are read back once the step is over and before any edit goes in, so they show what
    // the step left. If a step wrote one address twice, both entries show the final word.
    for (std::size_t w = 0; w < record.writeCount; ++w) {
      step.written[w] = core.word(record.writes[w]);
    }
    step.processes = waiting(core, program);
    step.pSpaceWrite.reset();
    // Must come before applyEdits: the '94 callbacks look up the word at the step's pc, which an
    // edit could replace.
    afterStep(step);
    observer.stepped(step);
    applyEdits(core, observer, ++stepsDone);
  });
}

// The rounds of a match under Zunak's rules: each placed from
// the generator (MatchPlacements) as the match goes, or one placed by hand.
// Any round plays without those before it.
class ZunakRounds final : public MatchRounds {
 public:
  // The first setup is drawn at once, so setup() can show it before anything is played. With no
  // rounds to play, nothing is drawn and next_ stays empty.
  ZunakRounds(std::uint32_t coreSize, std::span<const MatchProgram> programs, std::int32_t s, std::int32_t rounds)
      : coreSize_(coreSize), programs_(programs.begin(), programs.end()), placements_(std::in_place, s, coreSize),
        end_(rounds) {
    if (rounds > 0) {
      next_ = placements_->next();
    }
  }

  // Leaves placements_ empty and allows exactly one round: a setup for round 5 gives end_ 6, and
  // after the battle moveOn finds nothing left to place.
  ZunakRounds(std::uint32_t coreSize, std::span<const MatchProgram> programs, const RoundSetup& setup)
      : coreSize_(coreSize), programs_(programs.begin(), programs.end()), next_(setup), round_(setup.round),
        end_(setup.round + 1) {}

  std::int32_t round() const override { return round_; }
  std::int32_t roundsLeft() const override { return end_ - round_; }
  std::span<const MatchProgram> programs() const override { return programs_; }
  std::uint32_t coreSize() const override { return coreSize_; }
  std::int32_t budget() const override { return rules::kCycleBudget; }
  std::optional<RoundSetup> setup() const override { return next_; }

  // next_ serves both the loading and the first mover, so moveOn, which replaces it, has to wait
  // until the battle is over. The other two play methods keep the same order.
  BattleResult play(MatchPlayer& player) override {
    Core& core = setUp(player);
    const BattleResult result = core.runBattle(next_->first, programCount());
    moveOn();
    return result;
  }

  BattleResult playCounted(MatchPlayer& player, BattleCounts& counts) override {
    Core& core = setUp(player);
    const BattleResult result = core.runCountedBattle(next_->first, programCount(), rules::kCycleBudget, counts);
    moveOn();
    return result;
  }

  ObservedRound playObserved(MatchPlayer& player, RoundObserver& observer) override {
    Core& core = setUp(player);
    ObservedRound observed;
    observed.result = runObservedRound(core, next_->first, programCount(), rules::kCycleBudget, observer,
                                       [](ObservedStep&) {});
    moveOn();
    return observed;
  }

  std::unique_ptr<MatchRounds> splitOff(std::int32_t most) override {
    assert(most >= 1);
    const std::int32_t count = std::min(most, roundsLeft());
    // Copied before this match moves on, so the part takes over the setup already drawn and the
    // generator as it stood after that draw. With 10 rounds left at round 0 and most 4, the part
    // plays rounds 0 to 3 and this match stands at round 4 with 6 left. The plain new is needed
    // because make_unique cannot reach the private constructor.
    std::unique_ptr<ZunakRounds> part(new ZunakRounds(*this, count));
    // This match's generator moves on over the part's rounds here, in
    // order, so that the next part starts where this one ends; the part
    // draws the same placements again as it is played.
    for (std::int32_t i = 0; i < count; ++i) {
      moveOn();
    }
    return part;
  }

  // Nothing has to be played to reach a later round, so the player and the stop flag go unused and
  // the call cannot be cut short.
  bool advanceTo(std::int32_t round, MatchPlayer&, const std::atomic<bool>*) override {
    placeUntil(round);
    return true;
  }

  void skipTo(std::int32_t round, const std::optional<BattleResult>&) override { placeUntil(round); }

  std::optional<Match94Checkpoint> checkpoint() const override { return std::nullopt; }
  // These rules give no checkpoints, so none comes back.
  void restore(const Match94Checkpoint&) override { assert(false); }

 private:
  // The rounds of `from` from its next on, `rounds` of them.
  ZunakRounds(const ZunakRounds& from, std::int32_t rounds)
      : coreSize_(from.coreSize_), programs_(from.programs_), placements_(from.placements_), next_(from.next_),
        round_(from.round_), end_(from.round_ + rounds) {}

  int programCount() const { return static_cast<int>(programs_.size()); }

  Core& setUp(MatchPlayer& player) {
    assert(roundsLeft() > 0 && next_);
    Core& core = coreOf(player, Rules::zunak);
    assert(core.coreSize() == coreSize_);
    loadRound(core, programs_, next_->load);
    return core;
  }

  void moveOn() {
    ++round_;
    // Past the last round, or for a round placed by hand, next_ becomes empty, which is how
    // setup() tells that nothing is left. It is also empty when a placement fails, though
    // roundsLeft() then still counts the round.
    next_ = roundsLeft() > 0 && placements_ ? placements_->next() : std::nullopt;
  }

  // Goes forward only, up to end_. The setups of the rounds in between are drawn and dropped,
  // because each draw moves the generator on to the next.
  void placeUntil(std::int32_t round) {
    assert(round >= round_ && round <= end_);
    while (round_ < round) {
      moveOn();
    }
  }

  std::uint32_t coreSize_;
  std::vector<MatchProgram> programs_;
  std::optional<MatchPlacements> placements_;  // none for a round placed by hand
  std::optional<RoundSetup> next_;             // the next round's, once drawn
  std::int32_t round_ = 0;
  std::int32_t end_;  // the round after the last
};

// Follows the P-space of a '94 match through one observed round: which
// cells each warrior's STPs changed.
class PSpaceWatch {
 public:
  // Has to be built before the battle, since changes are found by comparing with the cells as they
  // stand here. Without P-space the vectors stay empty, and stepped and cellsAtEnd return before
  // touching them.
  explicit PSpaceWatch(const MatchPSpace& pSpace, std::size_t warriors = 2) : pSpace_(pSpace), warriors_(warriors) {
    if (pSpace.size() == 0) {
      return;
    }
    for (std::size_t w = 0; w < warriors_; ++w) {
      seen_[w] = cells(static_cast<int>(w));
      changed_[w].assign(pSpace.size(), false);
      // Kept apart because seen_ is overwritten after every STP, and the round's end replaces cell
      // 0.
      resultsBefore_[w] = seen_[w][0];
    }
  }

  // After a step of `program` that executed the word now at its pc: the
  // cell of its own P-space that the step changed, if any.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> stepped(int program, Instruction executed) {
    // Increments change fields, never the opcode: the word at pc still
    // tells what the step executed.
    if (pSpace_.size() == 0 || executed.opcode() != Opcode::STP) {
      return std::nullopt;
    }
    return stored(program);
  }

  // Each warrior's cells once the round has ended; none without P-space.
  std::vector<PSpaceCells> cellsAtEnd() const {
    // A cell is listed if the warrior's own STPs changed it at some point, even if it now holds
    // its old value again. With a shared PIN the value given is the one at the end, which the
    // other warrior may have stored last.
    std::vector<PSpaceCells> all;
    if (pSpace_.size() == 0) {
      return all;
    }
    for (std::size_t w = 0; w < warriors_; ++w) {
      PSpaceCells& cells = all.emplace_back();
      cells.resultBefore = resultsBefore_[w];
      cells.result = pSpace_.cell(static_cast<int>(w), 0);
      for (std::uint32_t i = 1; i < pSpace_.size(); ++i) {
        if (changed_[w][i]) {
          cells.written.emplace_back(i, pSpace_.cell(static_cast<int>(w), i));
        }
      }
    }
    return all;
  }

 private:
  // After an STP of `program`: what changed in the warriors' cells.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> stored(int program) {
    // With a shared PIN the other warrior's cells change too.
    const auto mover = static_cast<std::size_t>(program);
    // Stays empty when the STP stored the value that the cell already held, because only a
    // difference from seen_ counts as a change.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> own;
    for (std::size_t w = 0; w < warriors_; ++w) {
      const std::vector<std::uint32_t> now = cells(static_cast<int>(w));
      for (std::size_t i = 0; i < now.size(); ++i) {
        // The change is credited to the warrior that ran the STP. If warrior 1 stores 7 in shared
        // cell 3, both warriors' cells differ at index 3, both set changed_[1][3], and own becomes
        // (3, 7) from its own cells. Cell 0 is not shared, so for the other warrior it is left
        // out.
        if (now[i] != seen_[w][i] && (w == mover || (i > 0 && pSpace_.shared()))) {
          changed_[mover][i] = true;
          if (w == mover) {
            own.emplace(static_cast<std::uint32_t>(i), now[i]);
          }
        }
      }
      // Refreshed for both warriors, not just the mover; otherwise the other warrior's next STP
      // would find this change again and be credited with it.
      seen_[w] = now;
    }
    return own;
  }

  // What a warrior's P-space reads now, cell by cell.
  std::vector<std::uint32_t> cells(int warrior) const {
    std::vector<std::uint32_t> cells(pSpace_.size());
    for (std::uint32_t i = 0; i < pSpace_.size(); ++i) {
      cells[i] = pSpace_.cell(warrior, i);
    }
    return cells;
  }

  const MatchPSpace& pSpace_;
  std::size_t warriors_;
  // Each warrior's cells as they were after its last STP, and the cells an
  // STP changed.
  std::array<std::vector<std::uint32_t>, 2> seen_;
  std::array<std::vector<bool>, 2> changed_;
  std::array<std::uint32_t, 2> resultsBefore_{};
};

// The rounds of a match under the '94 rules (Match94): each round reads the
// P-space that the rounds before it left, so the match is played in order.
class HillRounds final : public MatchRounds {
 public:
  HillRounds(const HillSettings& settings, const MatchPrograms& programs, std::int32_t firstRandom,
             std::int32_t rounds)
      : coreSize_(settings.coreSize),
        programs_(programs),
        match_(std::make_unique<Match94>(settings, programs, firstRandom)),
        end_(rounds) {}

  // Once splitOff has given the match away this answers end_, so roundsLeft() is 0 instead of
  // reading through an empty pointer.
  std::int32_t round() const override { return match_ ? match_->round() : end_; }
  std::int32_t roundsLeft() const override { return end_ - round(); }
  std::span<const MatchProgram> programs() const override { return programs_; }
  std::uint32_t coreSize() const override { return coreSize_; }
  std::int32_t budget() const override {
    assert(match_);
    return match_->budget();
  }

  // Built from the match's present state on each call; asking draws nothing, so it can be repeated
  // freely.
  std::optional<RoundSetup> setup() const override {
    assert(match_);
    RoundSetup setup;
    setup.round = match_->round();
    setup.load = {0, match_->secondAddress()};
    setup.first = match_->firstMover();
    return setup;
  }

  std::vector<std::vector<std::uint32_t>> pSpaceCells() const override {
    assert(match_);
    const MatchPSpace& pSpace = match_->pSpace();
    std::vector<std::vector<std::uint32_t>> cells;
    if (pSpace.size() == 0) {
      return cells;
    }
    // Each warrior's list starts with its own result in cell 0. Shared cells appear in both lists.
    for (int w = 0; w < 2; ++w) {
      std::vector<std::uint32_t>& own = cells.emplace_back();
      for (std::uint32_t i = 0; i < pSpace.size(); ++i) {
        own.push_back(pSpace.cell(w, i));
      }
    }
    return cells;
  }

  // The first mover and the budget are read before finish, which moves the round on. finish is
  // also what sets the result cells that the next round's programs read, so a battle must not go
  // without it.
  BattleResult play(MatchPlayer& player) override {
    Core& core = setUp(player);
    const BattleResult result = core.runBattle(match_->firstMover(), 2, match_->budget());
    match_->finish(result);
    return result;
  }

  BattleResult playCounted(MatchPlayer& player, BattleCounts& counts) override {
    Core& core = setUp(player);
    const BattleResult result = core.runCountedBattle(match_->firstMover(), 2, match_->budget(), counts);
    match_->finish(result);
    return result;
  }

  ObservedRound playObserved(MatchPlayer& player, RoundObserver& observer) override {
    Core& core = setUp(player);
    // Taken before the battle, while cell 0 still reads the result of the round before.
    PSpaceWatch watch(match_->pSpace());
    ObservedRound observed;
    observed.result = runObservedRound(core, match_->firstMover(), 2, match_->budget(), observer,
                                       [&](ObservedStep& step) {
                                         step.pSpaceWrite = watch.stepped(step.program, core.word(step.record.pc));
                                       });
    // Comes before cellsAtEnd, so that result is this round's outcome while resultBefore, saved by
    // the watch, is the earlier one.
    match_->finish(observed.result);
    observed.pSpace = watch.cellsAtEnd();
    return observed;
  }

  void fixSecondAddress(std::uint32_t address) { match_->fixSecondAddress(address); }

  // Ignores the number asked for and hands over the whole match, because its rounds cannot be
  // played apart. Afterwards only round(), roundsLeft(), programs() and coreSize() may be called
  // on this object.
  std::unique_ptr<MatchRounds> splitOff(std::int32_t) override {
    assert(match_);
    return std::unique_ptr<HillRounds>(new HillRounds(coreSize_, programs_, std::move(match_), end_));
  }

  // Plays every round in between, since each may change the P-space that the next one reads. The
  // stop flag is looked at between rounds only; on false the match stands at the start of an
  // unplayed round and can go on from there.
  bool advanceTo(std::int32_t round, MatchPlayer& player, const std::atomic<bool>* stop) override {
    assert(match_ && round >= match_->round() && round <= end_);
    while (match_->round() < round) {
      if (stop != nullptr && stop->load()) {
        return false;
      }
      play(player);
    }
    return true;
  }

  // Plays nothing, unlike advanceTo: the caller supplies the outcome of the round before, and must
  // know that the P-space cells need no update.
  void skipTo(std::int32_t round, const std::optional<BattleResult>& last) override {
    assert(match_ && round <= end_);
    match_->skipTo(round, last);
  }

  std::optional<Match94Checkpoint> checkpoint() const override {
    assert(match_);
    return match_->checkpoint();
  }

  // May go back as well as forward, since the checkpoint carries the P-space; only end_ limits it.
  void restore(const Match94Checkpoint& checkpoint) override {
    assert(match_ && checkpoint.round <= end_);
    match_->restore(checkpoint);
  }

 private:
  HillRounds(std::uint32_t coreSize, const MatchPrograms& programs, std::unique_ptr<Match94> match,
             std::int32_t end)
      : coreSize_(coreSize), programs_(programs), match_(std::move(match)), end_(end) {}

  Core& setUp(MatchPlayer& player) {
    assert(match_ && roundsLeft() > 0);
    Core& core = coreOf(player, Rules::icws94);
    match_->setUp(core);
    return core;
  }

  std::uint32_t coreSize_;
  MatchPrograms programs_;
  std::unique_ptr<Match94> match_;  // none once split off
  std::int32_t end_;                // the round after the last
};

// A '94 program alone: one round, loaded at 0, for the settings' cycles,
// with a P-space of its own that starts as a match's does.
class HillSingleRun final : public MatchRounds {
 public:
  // MatchPSpace is made for two, so the second place gets no PIN. That keeps the cells unshared,
  // and only warrior 0's are used here.
  HillSingleRun(const HillSettings& settings, const MatchProgram& program)
      : settings_(settings),
        program_{program},
        pSpace_(settings.pSpaceSize, settings.coreSize, {program.pin, std::nullopt}) {}

  std::int32_t round() const override { return played_ ? 1 : 0; }
  std::int32_t roundsLeft() const override { return played_ ? 0 : 1; }
  std::span<const MatchProgram> programs() const override { return program_; }
  std::uint32_t coreSize() const override { return settings_.coreSize; }
  // One program takes all the turns, so the cycles are not doubled as they are for a match: 80000
  // cycles give a budget of 80000, against 160000 for two warriors.
  std::int32_t budget() const override { return static_cast<std::int32_t>(settings_.maxCycles); }
  std::optional<RoundSetup> setup() const override {
    if (played_) {
      return std::nullopt;
    }
    // The default values are the right ones here: round 0, loaded at address 0, program 0 first.
    return RoundSetup{};
  }
  std::vector<std::vector<std::uint32_t>> pSpaceCells() const override {
    if (pSpace_.size() == 0) {
      return {};
    }
    std::vector<std::uint32_t> cells;
    for (std::uint32_t i = 0; i < pSpace_.size(); ++i) {
      cells.push_back(pSpace_.cell(0, i));
    }
    return {cells};
  }

  BattleResult play(MatchPlayer& player) override {
    Core& core = setUp(player);
    const BattleResult result = core.runBattle(0, 1, budget());
    // This flag is the run's whole progress; once it is set, setUp refuses another battle. The
    // result cell is not updated, as no later round would read it.
    played_ = true;
    return result;
  }

  BattleResult playCounted(MatchPlayer& player, BattleCounts& counts) override {
    Core& core = setUp(player);
    const BattleResult result = core.runCountedBattle(0, 1, budget(), counts);
    played_ = true;
    return result;
  }

  ObservedRound playObserved(MatchPlayer& player, RoundObserver& observer) override {
    Core& core = setUp(player);
    // Watches one warrior only, so that cellsAtEnd gives a single entry.
    PSpaceWatch watch(pSpace_, 1);
    ObservedRound observed;
    observed.result = runObservedRound(core, 0, 1, budget(), observer, [&](ObservedStep& step) {
      step.pSpaceWrite = watch.stepped(step.program, core.word(step.record.pc));
    });
    played_ = true;
    observed.pSpace = watch.cellsAtEnd();
    return observed;
  }

  // The part is built anew rather than copied, because MatchPSpace cannot be copied; its P-space
  // therefore starts fresh. It takes over played_, and this object then counts as played, so the
  // round is run at most once.
  std::unique_ptr<MatchRounds> splitOff(std::int32_t) override {
    auto part = std::make_unique<HillSingleRun>(settings_, program_[0]);
    part->played_ = played_;
    played_ = true;
    return part;
  }
  bool advanceTo(std::int32_t, MatchPlayer&, const std::atomic<bool>*) override { return true; }
  void skipTo(std::int32_t, const std::optional<BattleResult>&) override {}
  std::optional<Match94Checkpoint> checkpoint() const override { return std::nullopt; }
  void restore(const Match94Checkpoint&) override { assert(false); }

 private:
  Core& setUp(MatchPlayer& player) {
    assert(!played_);
    Core& core = coreOf(player, Rules::icws94);
    core.clear();
    core.load(program_[0].words, 0, 0, program_[0].startOffset);
    core.setPSpace(0, pSpace_.view(0));
    return core;
  }

  HillSettings settings_;
  std::array<MatchProgram, 1> program_;
  MatchPSpace pSpace_;
  bool played_ = false;
};

}  // namespace

MatchRules MatchRules::zunak(std::uint32_t coreSize) { return MatchRules(coreSize, std::nullopt); }

MatchRules MatchRules::hill(const HillSettings& settings) {
  assert(!settingsFault(settings));
  return MatchRules(settings.coreSize, settings);
}

// With settings given, their own core size is used and the coreSize argument is ignored.
MatchRules MatchRules::chosen(std::uint32_t coreSize, const std::optional<HillSettings>& settings) {
  return settings ? hill(*settings) : zunak(coreSize);
}

// Tries one placement with seed 1 for a core of this size. Hill settings have already passed
// settingsFault, so they need no trial.
bool MatchRules::canPlace() const { return hill_ || MatchPlacements(1, coreSize_).next().has_value(); }

// A '94 match comes out of splitOff whole, so a part has to hold all its rounds; the max keeps the
// size at 1 or more when rounds is 0.
std::int32_t MatchRules::partRounds(std::int32_t most, std::int32_t rounds) const {
  return hill_ ? std::max(rounds, 1) : most;
}

// Gives null when the core cannot be made or, for a counted player, when its counting cannot be
// prepared; callers have to test for it.
std::unique_ptr<MatchPlayer> MatchRules::player(bool counted) const {
  std::unique_ptr<Core> core =
      hill_ ? Core::create(hill_->coreSize, Rules::icws94, hill_->maxProcesses) : Core::create(coreSize_);
  if (!core || (counted && !core->prepareCounting())) {
    return nullptr;
  }
  return std::make_unique<CorePlayer>(std::move(core));
}

// s has two meanings: the generator's seed under Zunak's rules, and the random value of round 0
// itself under the '94 rules, where it must be above 0.
std::unique_ptr<MatchRounds> MatchRules::match(const MatchPrograms& programs, std::int32_t s,
                                               std::int32_t rounds) const {
  if (hill_) {
    return std::make_unique<HillRounds>(*hill_, programs, s, rounds);
  }
  return std::make_unique<ZunakRounds>(coreSize_, programs, s, rounds);
}

// Only for hill rules. The address is checked against the core size alone, not against the
// settings' minimum distance.
std::unique_ptr<MatchRounds> MatchRules::fixedMatch(const MatchPrograms& programs, std::uint32_t secondAddress,
                                                    std::int32_t s, std::int32_t rounds) const {
  assert(hill_ && secondAddress < hill_->coreSize);
  auto match = std::make_unique<HillRounds>(*hill_, programs, s, rounds);
  match->fixSecondAddress(secondAddress);
  return match;
}

std::unique_ptr<MatchRounds> MatchRules::singleRun(const MatchProgram& program) const {
  if (hill_) {
    return std::make_unique<HillSingleRun>(*hill_, program);
  }
  // A lone program is simply a round placed by hand, at address 0 and moving first.
  return placedRound(coreSize_, std::span<const MatchProgram>(&program, 1), RoundSetup{});
}

std::unique_ptr<MatchRounds> placedRound(std::uint32_t coreSize, std::span<const MatchProgram> programs,
                                         const RoundSetup& setup) {
  // setup.first must name a loaded program, so for a single program it can only be 0.
  assert((programs.size() == 1 || programs.size() == 2) && setup.first >= 0 &&
         static_cast<std::size_t>(setup.first) < programs.size());
  return std::make_unique<ZunakRounds>(coreSize, programs, setup);
}

MatchResult playMatch(MatchPlayer& player, std::uint32_t coreSize, const MatchPrograms& programs,
                      std::int32_t rounds, const PlaceRound& place, const RoundDone& roundDone) {
  MatchResult match;
  // The test for round 0 makes the match play at least one round, even when rounds is 0 or
  // negative.
  for (std::int32_t round = 0; round == 0 || round < rounds; ++round) {
    const std::optional<ProgramAddresses> addresses = place(round);
    if (!addresses) {
      match.end = MatchEnd::PlacementFailed;
      return match;
    }
    // A fresh one-round match for every round; it loads the core itself, so nothing but the player
    // is carried over. The player must be one for Zunak's rules.
    const BattleResult result =
        placedRound(coreSize, programs, RoundSetup{round, *addresses, firstMover(round)})->play(player);
    // A round without a survivor ends the match at once: it adds no points, is not counted in
    // roundsPlayed and is not reported to roundDone. The scores of earlier rounds are still
    // returned, as they are after a failed placement.
    if (result.survivors() == 0) {
      match.end = MatchEnd::NoSurvivor;
      return match;
    }
    const std::array<std::int32_t, 2> points = roundPoints(result);
    match.scores[0] += points[0];
    match.scores[1] += points[1];
    ++match.roundsPlayed;
    if (roundDone) {
      roundDone(round, result);
    }
  }
  return match;
}

MatchResult playMatch(MatchPlayer& player, std::uint32_t coreSize, const MatchPrograms& programs,
                      std::int32_t rounds, Placement& placement, const RoundDone& roundDone) {
  // Holds the caller's generator by reference, so its draws stay in effect after the match and a
  // following match goes on from there.
  const PlaceRound place = [coreSize, &placement](std::int32_t round) -> std::optional<ProgramAddresses> {
    std::array<std::uint32_t, 2> slots{0, 0};
    if (!placement.place(round, coreSize, slots)) {
      return std::nullopt;
    }
    return programAddresses(slots);
  };
  return playMatch(player, coreSize, programs, rounds, place, roundDone);
}
