// The plain form of the battle loop under the '94 rules.
#include "loop94_forms.h"
#include "loop94_rules.h"

battle_loop::Stop loop94::plainForm(battle_loop::LoopRun<ProcessRing>& run) {
  return runForm<Rules94, false, false>(run);
}
