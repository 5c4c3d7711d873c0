// The look-ahead form of the battle loop under Zunak's rules.
#include "loop_forms.h"
#include "loop_zunak_rules.h"

template <>
battle_loop::Stop ZunakLoopForms::run<false, true>(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<ZunakRules, false, true>(run);
}
