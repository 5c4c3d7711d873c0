// Core94::runLoop: the battle loop under the '94 rules, in its two forms
// (loop94_forms.h).

#include "battle_loop.h"
#include "core94.h"
#include "loop94_forms.h"

namespace {

struct Forms94 {
  template <bool kTracksWrites, bool kLookAhead>
  static battle_loop::Stop run(battle_loop::LoopRun<ProcessRing>& loop) {
    // Depends on the template argument, so it stops the build only if run is instantiated with
    // kTracksWrites true.
    static_assert(!kTracksWrites, "a '94 core does not track its writes");
    return kLookAhead ? loop94::lookAheadForm(loop) : loop94::plainForm(loop);
  }
};

}  // namespace

// Gathers the core's state into one LoopBattle and hands it to the shared loop, which gets its two
// forms through Forms94. The lambda lets that loop call this core's own step for a program.
std::int32_t Core94::runLoop(int firstMover, std::int32_t budget, bool oneStep) {
  // The rings go in by address, so the loop works on the core's own queues. With 8000 processes
  // windowEntries gives 16384: 8000 + 8192 + 1 = 16193, rounded up to 1024s.
  const battle_loop::LoopBattle<ProcessRing> battle{memory_,
                                                    size_,
                                                    nullptr,
                                                    nullptr,
                                                    nullptr,
                                                    &codes_,
                                                    maxProcesses_,
                                                    {&rings_[0], &rings_[1]},
                                                    pSpaces_,
                                                    mapping_->windows(),
                                                    loop_layout::windowEntries(maxProcesses_),
                                                    loopForm_};
  return battle_loop::runLoop<Forms94, false>(battle, firstMover, budget, oneStep,
                                              [this](int program) { step(program); });
}
