#pragma once

// How the page and the picture show the core: the layout of the map and the
// colour of every word. The page takes these values from the battle data the
// tool writes into it, so both show a word alike.

#include <array>
#include <cstddef>
#include <cstdint>

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

namespace palette {

// A word that no program has written since the core was cleared.
inline constexpr Rgb kBackground{22, 24, 30};
// Program #1 and Program #2.
inline constexpr std::array<Rgb, 2> kPrograms{{{255, 112, 67}, {66, 165, 245}}};
// The colour of program `program` (0 ... 35): the two above for a duel's
// programs, then hues spread around the colour wheel in three lightnesses,
// so that no two of a battle of many look alike.
Rgb programColour(std::size_t program);
inline constexpr std::size_t kMostColours = 36;

// The mark of a word that executes, and of a program's start address.
inline constexpr Rgb kMark{255, 255, 255};

// A word's colour fades from its writer's colour towards the background over
// kFadeSteps steps after the write, down to kFadeFloor of the colour.
inline constexpr std::uint32_t kFadeSteps = 4000;
inline constexpr double kFadeFloor = 0.3;

// The colour of a word last written by `writer` (programColour index; any
// other value is nobody) after `writtenAt` steps, seen after `now` steps.
Rgb wordColour(std::uint8_t writer, std::uint32_t writtenAt, std::uint32_t now);

// The words per row of the map: about 1.25 times as many words per row as
// rows, in tens (100 for the usual core of 8000 words).
std::uint32_t mapColumns(std::uint32_t coreSize);

}  // namespace palette
