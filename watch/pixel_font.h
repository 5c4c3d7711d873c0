#pragma once

// A small bitmap font for the picture's legend: 5 x 7 pixels per character,
// for every printable ASCII character. Small letters are drawn as capitals,
// any other byte as "?".

#include <array>
#include <cstdint>

namespace pixel_font {

inline constexpr int kWidth = 5;
inline constexpr int kHeight = 7;
inline constexpr int kAdvance = kWidth + 1;  // with one column of space

// The rows of a character, top first; bit kWidth - 1 is the leftmost pixel.
std::array<std::uint8_t, kHeight> glyph(char c);

}  // namespace pixel_font
