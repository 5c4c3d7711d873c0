// The look-ahead form of the battle loop under the '94 rules.
#include "loop94_forms.h"
#include "loop94_rules.h"

battle_loop::Stop loop94::lookAheadForm(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<Rules94, false, true>(run);
}
