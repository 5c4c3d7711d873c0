#pragma once

// The picture of the core: one square cell per word in the page's rows and
// colours, the programs' start addresses framed, and a legend below that
// names the programs and the moment shown.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "palette.h"
#include "trace.h"

// An RGB raster, row by row, 3 bytes per pixel.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;

  Rgb at(std::uint32_t x, std::uint32_t y) const;
  void set(std::uint32_t x, std::uint32_t y, Rgb colour);
};

struct PictureLayout {
  std::uint32_t columns = 0;
  std::uint32_t cellSize = 0;  // pixels per side of a word's cell
  std::uint32_t margin = 0;    // pixels left of and above the map
};

// The layout of the map for a core: palette::mapColumns words per row,
// cells of 1 to 8 pixels for a map about 800 pixels wide.
PictureLayout pictureLayout(std::uint32_t coreSize);

// The core after `steps` steps of the trace (all of them when there are
// fewer), with the legend; names by queue index.
Raster drawCore(const Trace& trace, const std::vector<std::string>& names, std::size_t steps);

// The raster as PNG bytes, or nothing when the PNG library fails.
std::optional<std::string> encodePng(const Raster& raster);
