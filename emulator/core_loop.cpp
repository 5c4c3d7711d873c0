// Core::runRulesLoop: the one way into the battle loop, for both rule sets.

#include "battle_loop.h"
#include "core.h"
#include "loop_forms.h"

// The loop gives both programs the same number of turns, budget / 2 each,
// and an odd budget's last turn, the first mover's, to Core::step. With
// oneStep it executes one step of program `firstMover` alone.
std::int32_t Core::runRulesLoop(int firstMover, std::int32_t budget, bool oneStep) {
  const battle_loop::LoopBattle<ProcessRing> battle{memory_,
                                                    coreSize_,
                                                    writtenChunks_.get(),
                                                    &returnValue_,
                                                    &returned_,
                                                    &codes_,
                                                    mostWaiting_,
                                                    {&queues_[0].ring(), &queues_[1].ring()},
                                                    pSpaces_,
                                                    mapping_->windows(),
                                                    loop_layout::windowEntries(mostWaiting_),
                                                    loopForm_};
  const auto lastStep = [this](int program) { step(program); };
  if (rules_ == Rules::icws94) {
    return battle_loop::runLoop<LoopForms94, false>(battle, firstMover, budget, oneStep, lastStep);
  }
  if (tracksWrites()) {
    return battle_loop::runLoop<ZunakLoopForms, true>(battle, firstMover, budget, oneStep, lastStep);
  }
  return battle_loop::runLoop<ZunakLoopForms, false>(battle, firstMover, budget, oneStep, lastStep);
}
