// The counted form of the battle loop under Zunak's rules (battle_counts.h),
// for cores that track their writes and cores that do not.
#include "loop_forms.h"
#include "loop_zunak_rules.h"

battle_loop::Stop ZunakLoopForms::runCounted(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<ZunakRules, false, kCountedLookAhead, battle_loop::Counting<true>>(run);
}
