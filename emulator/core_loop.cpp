// Core::runRulesLoop: the one way into the battle loop, for both rule sets.

#include "battle_loop.h"
#include "core.h"
#include "loop_forms.h"
#include "melee_loop.h"

#include <algorithm>
#include <cstring>

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to Core::step. With
// oneStep it executes one step of program `firstMover` alone.
battle_loop::LoopBattle<ProcessRing> Core::loopBattle(std::array<int, 2> programs) {
  return battle_loop::LoopBattle<ProcessRing>{memory_,
                                              coreSize_,
                                              writtenChunks_.get(),
                                              &returnValue_,
                                              &returned_,
                                              &codes_,
                                              mostWaiting_,
                                              {&queue(programs[0]).ring(), &queue(programs[1]).ring()},
                                              {pSpaceOf(programs[0]), pSpaceOf(programs[1])},
                                              mapping_->windows(),
                                              loop_layout::windowEntries(mostWaiting_),
                                              loopForm_};
}

std::int32_t Core::runRulesLoop(int firstMover, std::int32_t budget, bool oneStep, std::array<int, 2> programs) {
  const battle_loop::LoopBattle<ProcessRing> battle = loopBattle(programs);
  const auto lastStep = [this, programs](int program) { step(programs[static_cast<std::size_t>(program)]); };
  if (rules_ == Rules::icws94) {
    return battle_loop::runLoop<LoopForms94, false>(battle, firstMover, budget, oneStep, lastStep);
  }
  if (tracksWrites()) {
    return battle_loop::runLoop<ZunakLoopForms, true>(battle, firstMover, budget, oneStep, lastStep);
  }
  return battle_loop::runLoop<ZunakLoopForms, false>(battle, firstMover, budget, oneStep, lastStep);
}

// The counted form serves every core of a rule set, one that tracks its
// writes too (battle_loop.h).
std::int32_t Core::runCountedLoop(int firstMover, std::int32_t budget) {
  const battle_loop::LoopBattle<ProcessRing> battle = loopBattle({0, 1});
  const auto lastStep = [&](int program) { countedStep(program, program == firstMover ? 0 : 1); };
  if (rules_ == Rules::icws94) {
    return battle_loop::runLoop<LoopForms94, false, true>(battle, firstMover, budget, false, lastStep);
  }
  return battle_loop::runLoop<ZunakLoopForms, false, true>(battle, firstMover, budget, false, lastStep);
}

// The turns of playMeleeTurns (turns.h) in runs of the loop's form for many:
// the budget and its rescaling at a death between runs, each warrior's
// window moved back to the start of its buffer after each run, and the last
// two's duel in the loop's forms for two.
std::int32_t Core::runMeleeLoop(int firstMover, int programCount, std::int32_t budget) {
  melee_loop::MeleeRun run{};
  run.words = memory_;
  run.size = coreSize_;
  run.mostWaiting = mostWaiting_;
  run.codes = &codes_;
  run.table = meleeTable_.get();
  run.fill = true;
  const std::size_t entries = melee_loop::windowEntries(mostWaiting_);
  std::uint32_t* const buffers = meleeWindows_.get();
  for (int program = 0; program < programCount; ++program) {
    const ProcessRing& ring = queue(program).ring();
    if (ring.empty()) {
      continue;
    }
    if (program < firstMover) {
      ++run.at;
    }
    melee_loop::Warrior& warrior = run.alive[run.count++];
    std::uint32_t* out = buffers + static_cast<std::size_t>(program) * entries;
    warrior.head = out;
    for (std::uint32_t k = 0, slot = ring.first; k < ring.count; ++k, slot = ring.advance(slot)) {
      *out++ = ring.slots[slot];
    }
    warrior.tail = out;
    warrior.pSpace = pSpaceOf(program);
    warrior.program = program;
  }
  if (run.count == 0) {
    return 0;
  }
  if (run.at == run.count) {
    run.at = 0;
  }
  // The rings of the warriors still in the run as their windows leave them;
  // those that died have none.
  const auto writeBack = [&] {
    for (int i = 0; i < run.count; ++i) {
      const melee_loop::Warrior& warrior = run.alive[i];
      ProcessRing& ring = queue(warrior.program).ring();
      ring.setEntries(0, 0);
      for (const std::uint32_t* entry = warrior.head; entry != warrior.tail; ++entry) {
        ring.push(*entry);
      }
    }
  };
  const int enough = programCount == 1 ? 0 : 1;
  std::int64_t left = budget;
  std::int32_t executed = 0;
  for (;;) {
    if (run.count == 2 && programCount >= 3) {
      writeBack();
      const int next = run.alive[run.at].program;
      const int other = run.alive[1 - run.at].program;
      const auto duelBudget = static_cast<std::int32_t>(left);
      return executed + (duelBudget - runRulesLoop(0, duelBudget, false, {next, other}));
    }
    const auto steps = static_cast<std::uint32_t>(
        std::min<std::int64_t>(left, std::int64_t{run.count} * melee_loop::kRunStepsPerWarrior));
    run.steps = steps;
    melee_loop::run94(run);
    executed += static_cast<std::int32_t>(run.taken);
    if (!run.died) {
      left -= steps;
      if (left == 0) {
        break;
      }
    } else {
      left -= run.taken - 1;
      left = left - 2 - (left - 1) / run.count;
      ProcessRing& ring = queue(run.alive[run.at].program).ring();
      ring.setEntries(0, 0);
      for (int i = run.at; i + 1 < run.count; ++i) {
        run.alive[i] = run.alive[i + 1];
      }
      --run.count;
      if (run.count <= enough || left <= 0) {
        break;
      }
      if (run.at >= run.count) {
        run.at = 0;
      }
    }
    for (int i = 0; i < run.count; ++i) {
      melee_loop::Warrior& warrior = run.alive[i];
      std::uint32_t* const start = buffers + static_cast<std::size_t>(warrior.program) * entries;
      const std::size_t waiting = static_cast<std::size_t>(warrior.tail - warrior.head);
      std::memmove(start, warrior.head, waiting * sizeof(std::uint32_t));
      warrior.head = start;
      warrior.tail = start + waiting;
    }
  }
  writeBack();
  return executed;
}
