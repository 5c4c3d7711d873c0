/*
 * Restores the shared state by repeating emulator_state.h's initialisers, so both must change
 * together.
 */
#include "emulator_state.h"

#include "program_image.h"

void resetEmulatorState() {
  loadAddress = {0, 0};
  activeCoreSize = 1;
  placementCoreSize = 1;
  randomState = 0;
  randomSeeded = false;
  imageCounter = 0;
}
