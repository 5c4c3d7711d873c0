// The look-ahead form of the battle loop under the '94 rules.
#include "loop94_rules.h"
#include "loop_forms.h"

template <>
battle_loop::Stop LoopForms94::run<false, true>(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<Rules94, false, true>(run);
}
