// The plain form of the battle loop under Zunak's rules.
#include "loop_forms.h"
#include "loop_zunak_rules.h"

template <>
battle_loop::Stop ZunakLoopForms::run<false, false>(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<ZunakRules, false, false>(run);
}
