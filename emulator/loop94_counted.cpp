// The counted form of the battle loop under the '94 rules (battle_counts.h).
#include "loop94_rules.h"
#include "loop_forms.h"

battle_loop::Stop LoopForms94::runCounted(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<Rules94, false, kCountedLookAhead, battle_loop::Counting<false>>(run);
}
