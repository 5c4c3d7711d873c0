/*
 * Paints a recorded round, as it stood after a chosen step, into an RGB raster in memory, and
 * packs such a raster into PNG bytes. drawCore replays the trace up to that step, takes columns
 * and cell size from pictureLayout, and paints in layers: background, one cell per word, frames on
 * the start addresses, then the legend. Text, frames and cells all reach the pixels through
 * fillRect and Raster::set. encodePng is a separate step that works on a finished raster and has
 * libpng append its output to a string.
 */
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <cassert>
#include <new>

#include "pixel_font.h"
#include "replay.h"

namespace {

constexpr std::uint32_t kMapWidth = 800;
constexpr std::uint32_t kLargestCell = 8;
constexpr std::uint32_t kMargin = 8;
constexpr std::uint32_t kFontScale = 2;
constexpr std::uint32_t kLineHeight = (pixel_font::kHeight + 3) * kFontScale;
constexpr std::uint32_t kSwatch = pixel_font::kHeight * kFontScale;
constexpr std::uint32_t kLegendWidth = 360;
constexpr Rgb kText{220, 220, 220};
// Cells smaller than this have no room for the frame of a start address.
constexpr std::uint32_t kSmallestFramedCell = 4;

// Clips at the right and bottom edges, so a long program name is cut off there and not written
// past the pixel buffer.
void fillRect(Raster& raster, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Rgb colour) {
  for (std::uint32_t row = y; row < std::min(y + h, raster.height); ++row) {
    for (std::uint32_t column = x; column < std::min(x + w, raster.width); ++column) {
      raster.set(column, row, colour);
    }
  }
}

void drawText(Raster& raster, std::uint32_t x, std::uint32_t y, const std::string& text) {
  for (const char c : text) {
    const auto rows = pixel_font::glyph(c);
    for (std::uint32_t row = 0; row < rows.size(); ++row) {
      for (int bit = 0; bit < pixel_font::kWidth; ++bit) {
        // Column 0 shifts by 4 and so tests the leftmost pixel. Each set bit becomes a square of
        // kFontScale pixels a side.
        if ((rows[row] >> (pixel_font::kWidth - 1 - bit)) & 1) {
          fillRect(raster, x + static_cast<std::uint32_t>(bit) * kFontScale, y + row * kFontScale, kFontScale,
                   kFontScale, kText);
        }
      }
    }
    x += pixel_font::kAdvance * kFontScale;
  }
}

void frameCell(Raster& raster, std::uint32_t x, std::uint32_t y, std::uint32_t size) {
  fillRect(raster, x, y, size, 1, palette::kMark);
  fillRect(raster, x, y + size - 1, size, 1, palette::kMark);
  fillRect(raster, x, y, 1, size, palette::kMark);
  fillRect(raster, x + size - 1, y, 1, size, palette::kMark);
}

}  // namespace

Rgb Raster::at(std::uint32_t x, std::uint32_t y) const {
  // `y` is widened first so that the product is not computed in 32 bits. The coordinates are not
  // checked here: callers keep them inside the raster.
  const std::size_t at = (std::size_t{y} * width + x) * 3;
  return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

void Raster::set(std::uint32_t x, std::uint32_t y, Rgb colour) {
  const std::size_t at = (std::size_t{y} * width + x) * 3;
  pixels[at] = colour.red;
  pixels[at + 1] = colour.green;
  pixels[at + 2] = colour.blue;
}

PictureLayout pictureLayout(std::uint32_t coreSize) {
  PictureLayout layout;
  layout.columns = palette::mapColumns(coreSize);
  // 100 columns give cells of 8 pixels, 200 columns 4. Above 800 columns the division yields 0,
  // and the lower bound of 1 lets the map grow wider than 800 pixels instead of losing its cells.
  layout.cellSize = std::clamp<std::uint32_t>(kMapWidth / layout.columns, 1, kLargestCell);
  layout.margin = kMargin;
  return layout;
}

// Needs a trace that kept its steps: one recorded with KeptSteps::EncodedOnly holds just the
// loads, and its caption would read CYCLE 0 OF 0.
Raster drawCore(const Trace& trace, const std::vector<std::string>& names, std::size_t steps) {
  assert(names.size() == trace.starts.size());
  Replay replay(trace);
  replay.advanceTo(steps);
  // Taken from the replay because `steps` may lie past the end of the trace; the fading and the
  // caption both use this count.
  const auto now = static_cast<std::uint32_t>(replay.stepsDone());

  const PictureLayout layout = pictureLayout(trace.coreSize);
  // Rounds up, so that a last row that is only partly filled still gets its height.
  const std::uint32_t rows = (trace.coreSize + layout.columns - 1) / layout.columns;
  const std::uint32_t mapWidth = layout.columns * layout.cellSize;
  const std::uint32_t mapHeight = rows * layout.cellSize;
  const auto legendLines = static_cast<std::uint32_t>(names.size() + 1);

  Raster raster;
  raster.width = std::max(mapWidth, kLegendWidth) + 2 * kMargin;
  // One margin each above the map, between map and legend, and below the legend. Two programs in a
  // core of 8000 words need 640 + 24 + 60 = 724 pixels.
  raster.height = mapHeight + 3 * kMargin + legendLines * kLineHeight;
  raster.pixels.assign(std::size_t{raster.width} * raster.height * 3, 0);
  fillRect(raster, 0, 0, raster.width, raster.height, palette::kBackground);

  const auto cellOrigin = [&](std::uint32_t address) {
    return std::pair{layout.margin + (address % layout.columns) * layout.cellSize,
                     layout.margin + (address / layout.columns) * layout.cellSize};
  };
  for (std::uint32_t address = 0; address < trace.coreSize; ++address) {
    const auto [x, y] = cellOrigin(address);
    fillRect(raster, x, y, layout.cellSize, layout.cellSize,
             palette::wordColour(replay.writer()[address], replay.writtenAt()[address], now));
  }
  // Comes after the loop over the words, whose fills would otherwise paint over the frames.
  if (layout.cellSize >= kSmallestFramedCell) {
    for (const std::uint32_t start : trace.starts) {
      const auto [x, y] = cellOrigin(start);
      frameCell(raster, x, y, layout.cellSize);
    }
  }

  std::uint32_t y = mapHeight + 2 * kMargin;
  for (std::size_t p = 0; p < names.size(); ++p) {
    fillRect(raster, kMargin, y, kSwatch, kSwatch, palette::programColour(p));
    std::string label = "#";
    label += std::to_string(p + 1);
    label += ' ';
    label += names[p];
    drawText(raster, kMargin + kSwatch + kMargin, y, label);
    y += kLineHeight;
  }
  drawText(raster, kMargin, y, "CYCLE " + std::to_string(now) + " OF " + std::to_string(trace.steps.size()));
  return raster;
}

namespace {

// libpng calls this from C code, which a C++ exception must not pass through, so a failed append
// is caught and reported as a libpng error instead.
void appendToString(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  // png_error leaves by longjmp. Calling it after the catch block has closed means that no handler
  // is jumped out of and the exception object is already gone.
  if (!appended) {
    png_error(png, "out of memory");
  }
}

// With a null flush function libpng would use its default, which treats the I/O pointer as a FILE;
// here it points to a string.
void flushNothing(png_structp) {}

// libpng reports its errors by longjmp to the setjmp below, so this frame
// holds nothing with a destructor of its own.
bool writePng(const Raster& raster, std::string& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) {
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // A later libpng error returns here with a nonzero value. `png` and `info` are set before this
  // line and not changed until the final cleanup, so both still hold what has to be destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendToString, flushNothing);
  png_set_IHDR(png, info, raster.width, raster.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t row = 0; row < raster.height; ++row) {
    png_write_row(png, raster.pixels.data() + std::size_t{row} * raster.width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::string> encodePng(const Raster& raster) {
  // Owned by this frame, which the longjmp does not skip, so the string is destroyed normally and
  // a half-written image is dropped on failure.
  std::string out;
  if (!writePng(raster, out)) {
    return std::nullopt;
  }
  return out;
}
