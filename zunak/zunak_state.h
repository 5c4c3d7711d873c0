#pragma once

// Zunak's process-wide values, kept together in one place. They belong to
// the Zunak driver alone: the engine and the match driver take plain values,
// which the driver reads from here.

#include <array>
#include <cstdint>

#include "program_image.h"

// Number of the next ZunakImage to be created; starts at 0.
inline std::int32_t imageCounter = 0;

// The two load address slots of a round, written by placePrograms. An image
// whose number is non-zero loads at entry 1, any other at entry 0; a run
// without placement loads at address 0.
inline std::array<std::uint32_t, 2> loadAddress{0, 0};

// The core size that placement draws start addresses for; the driver sets it
// to the core size of the first object file.
inline std::uint32_t placementCoreSize = 1;

// The placement generator's last value, valid once randomSeeded is set.
inline std::int32_t randomState = 0;

// Whether the placement generator has taken its seed, the C library
// generator's next value. It does so once per process, at the first
// placement.
inline bool randomSeeded = false;

// An object program with its number, taken from imageCounter. Creating one
// also reseeds the C library generator from the current time, so that the
// placement's seed is the first value after the last image was created.
struct ZunakImage {
  ZunakImage();

  ProgramImage image;
  std::int32_t number;
};

// The two programs' images. The second program's image is created first, so
// it is number 0 and loads at loadAddress[0]; the first program's image is
// number 1 and loads at loadAddress[1].
struct ZunakImages {
  ZunakImage second;
  ZunakImage first;
};

// Where an image loads: loadAddress[1] for a non-zero number, else
// loadAddress[0].
std::uint32_t loadAddressOf(const ZunakImage& image);

// Places the programs of `round` into loadAddress for a core of
// placementCoreSize words, continuing the generator from randomState.
// Returns false when no placement was found.
bool placePrograms(std::int32_t round);
