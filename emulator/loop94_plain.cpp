// The plain form of the battle loop under the '94 rules.
#include "loop94_rules.h"
#include "loop_forms.h"

template <>
battle_loop::Stop LoopForms94::run<false, false>(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<Rules94, false, false>(run);
}
