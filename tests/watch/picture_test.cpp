#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include <string>
#include <vector>

#include "emulator/engine_test_support.h"
#include "palette.h"
#include "picture.h"
#include "pixel_font.h"
#include "recording.h"

namespace {

using namespace engine_test;
using enum Opcode;

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Decodes PNG bytes with libpng's own reader.
Decoded decodePng(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded decoded;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return decoded;
  }
  image.format = PNG_FORMAT_RGB;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "PNG does not decode: " << image.message;
  }
  return decoded;
}

// A tiny battle in a core of 200 words: a bomber at 20 that moves first and
// drops its DAT on every fifth word from 28 on, and a sitter at 153.
RecordedRound tinyBattle() {
  const std::vector<Instruction> bomber = {w(ADD, kImm, 5, kDir, 3), w(MOV, kDir, 2, kInd, 2),
                                           w(JMP, kDir, 198, kDir, 0), w(DAT, kImm, 0, kImm, 0)};
  return *recordRound({200, {{bomber, 20, 0}, {{w(JMP, kDir, 0, kDir, 0)}, 153, 0}}, 0});
}

class PictureTest : public ::testing::Test {
 protected:
  RecordedRound round_ = tinyBattle();
  std::vector<std::string> names_{"bomber", "sitter"};
  PictureLayout layout_ = pictureLayout(200);

  // The colour at the middle of a word's cell.
  Rgb cellColour(const Decoded& picture, std::uint32_t address) const {
    return picture.at(layout_.margin + (address % layout_.columns) * layout_.cellSize + layout_.cellSize / 2,
                      layout_.margin + (address / layout_.columns) * layout_.cellSize + layout_.cellSize / 2);
  }
};

TEST_F(PictureTest, BeforeTheFirstStepTheProgramsShowInTheirColours) {
  const std::optional<std::string> png = encodePng(drawCore(round_.trace, names_, 0));
  ASSERT_TRUE(png);
  const Decoded picture = decodePng(*png);
  const Raster raster = drawCore(round_.trace, names_, 0);
  EXPECT_EQ(picture.width, raster.width);
  EXPECT_EQ(picture.height, raster.height);
  EXPECT_EQ(picture.rgb, raster.pixels);
  EXPECT_GE(picture.width, layout_.columns * layout_.cellSize);
  for (std::uint32_t a = 21; a < 24; ++a) {
    EXPECT_EQ(cellColour(picture, a), palette::kPrograms[0]) << a;
  }
  EXPECT_EQ(cellColour(picture, 154), palette::kBackground);  // the sitter is one word long
  EXPECT_EQ(cellColour(picture, 19), palette::kBackground);
  EXPECT_EQ(cellColour(picture, 24), palette::kBackground);
  // Start addresses are framed; the middles keep the programs' colours.
  EXPECT_EQ(cellColour(picture, 20), palette::kPrograms[0]);
  EXPECT_EQ(cellColour(picture, 153), palette::kPrograms[1]);
}

TEST_F(PictureTest, AtTheEndTheBombsShowInTheBombersColour) {
  ASSERT_EQ(round_.outcome.lines, std::vector<std::string>{"Program #1 has won the round."});
  const Decoded picture = decodePng(*encodePng(drawCore(round_.trace, names_, round_.trace.steps.size())));
  // The bombs at 28, 33, ... 153, the last on the sitter, are the bomber's.
  for (const std::uint32_t bombed : {28u, 93u, 153u}) {
    const Rgb colour = cellColour(picture, bombed);
    EXPECT_NE(colour, palette::kBackground) << bombed;
    EXPECT_GT(colour.red, colour.blue) << bombed;
  }
  EXPECT_EQ(cellColour(picture, 29), palette::kBackground);
  EXPECT_EQ(cellColour(picture, 154), palette::kBackground);
}

}  // namespace

namespace {

// A battle of up to 36 warriors: each has a colour of its own, far enough
// from every other and from the background to tell apart, and a duel's two
// are the duel's colours.
TEST(PaletteTest, EveryWarriorOfABattleHasAColourOfItsOwn) {
  EXPECT_EQ(palette::programColour(0), palette::kPrograms[0]);
  EXPECT_EQ(palette::programColour(1), palette::kPrograms[1]);
  const auto distance = [](const Rgb& a, const Rgb& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
  };
  for (std::size_t p = 0; p < palette::kMostColours; ++p) {
    SCOPED_TRACE(p);
    const Rgb colour = palette::programColour(p);
    EXPECT_GT(distance(colour, palette::kBackground), 100);
    EXPECT_EQ(palette::wordColour(static_cast<std::uint8_t>(p), 5, 5), colour);
    for (std::size_t q = 0; q < p; ++q) {
      EXPECT_GT(distance(colour, palette::programColour(q)), 24) << "and " << q;
    }
  }
  EXPECT_EQ(palette::wordColour(static_cast<std::uint8_t>(palette::kMostColours), 5, 5), palette::kBackground);
}

TEST(PixelFontTest, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  // Small letters are drawn as capitals; every other printable character
  // has its own glyph, and only '?' and bytes outside ASCII look like '?'.
  std::vector<std::array<std::uint8_t, pixel_font::kHeight>> seen;
  for (char c = ' '; c <= '~'; ++c) {
    if (c >= 'a' && c <= 'z') {
      EXPECT_EQ(pixel_font::glyph(c), pixel_font::glyph(static_cast<char>(c - 'a' + 'A'))) << c;
      continue;
    }
    const auto rows = pixel_font::glyph(c);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), rows), seen.end()) << "'" << c << "' looks like another character";
    seen.push_back(rows);
  }
  EXPECT_EQ(pixel_font::glyph('\x80'), pixel_font::glyph('?'));
  EXPECT_EQ(pixel_font::glyph('\t'), pixel_font::glyph('?'));
}

}  // namespace
