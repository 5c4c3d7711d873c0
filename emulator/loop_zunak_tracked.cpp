// The look-ahead form of the battle loop under Zunak's rules, for cores that
// track their writes.
#include "loop_forms.h"
#include "loop_zunak_rules.h"

template <>
battle_loop::Stop ZunakLoopForms::run<true, true>(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<ZunakRules, true, true>(run);
}
