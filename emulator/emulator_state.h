#pragma once

#include <array>
#include <cstdint>

// The emulator's process-wide values, kept together in one place. Each is
// written by one operation and read by another; resetEmulatorState puts them
// all back to their initial values so that tests do not depend on one
// another.

// Where Core::loadProgram places an image: entry 1 for an image whose number
// is non-zero, entry 0 otherwise. Written only by placePrograms, so a run
// without placement loads at address 0.
inline std::array<std::uint32_t, 2> loadAddress{0, 0};

// The modulus of every push onto a process queue. Core::setSize stores every
// non-zero core size here, so during a run it equals the core size.
inline std::uint32_t activeCoreSize = 1;

// The core size that placement draws start addresses for; the driver sets it
// to the core size of the first object file.
inline std::uint32_t placementCoreSize = 1;

// The last value that nextRandom returned, valid once randomSeeded is set.
inline std::int32_t randomState = 0;

// Whether nextRandom has taken its seed from the C library's generator. It
// does so once per process, at its first call.
inline bool randomSeeded = false;

// Puts every value above, and the image counter, back to its initial value.
void resetEmulatorState();
