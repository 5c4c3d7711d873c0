/*
 * Numbers program images, maps each number to a load address slot, and places rounds with a
 * generator state carried from call to call.
 */
#include "zunak_state.h"

#include <cstdlib>
#include <ctime>

#include "placement.h"

ZunakImage::ZunakImage() : number(imageCounter++) { std::srand(static_cast<unsigned>(std::time(nullptr))); }

std::uint32_t loadAddressOf(const ZunakImage& image) { return loadAddress[image.number != 0 ? 1 : 0]; }

bool placePrograms(std::int32_t round) {
  if (!randomSeeded) {
    randomState = std::rand();
    randomSeeded = true;
  }
  Placement placement(randomState);
  const bool placed = placement.place(round, placementCoreSize, loadAddress);
  // Kept after a failed placement too, so a later call continues from here.
  randomState = placement.state();
  return placed;
}
