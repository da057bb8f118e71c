// The HUD texture keeps only the picture's bands that show anything: every row a drawn
// pixel's filter reads must be in the packed texture, at its band's shift, with the
// picture's texels (rows wrap, as the whole picture repeats).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/hud.h"

namespace {

render::RgbaPicture pictureWithRows(int width, int height, std::initializer_list<int> opaqueRows) {
  render::RgbaPicture p{width, height, std::vector<uint8_t>(std::size_t(width) * std::size_t(height) * 4, 0)};
  for (int row : opaqueRows)
    for (int i = 0; i < width; ++i) {
      uint8_t* texel = &p.pixels[(std::size_t(row) * std::size_t(width) + std::size_t(i)) * 4];
      texel[0] = uint8_t(row), texel[1] = uint8_t(i), texel[2] = 7, texel[3] = 255;
    }
  // Rows without alpha still carry colour a filter may mix in at weight 0.
  for (std::size_t i = 0; i < p.pixels.size(); i += 4)
    if (p.pixels[i + 3] == 0) p.pixels[i] = uint8_t(i / 4 / std::size_t(width));
  return p;
}

bool sameRow(const render::RgbaPicture& a, int rowA, const render::RgbaPicture& b, int rowB) {
  const std::size_t bytes = std::size_t(a.width) * 4;
  return a.width == b.width &&
         std::memcmp(&a.pixels[std::size_t(rowA) * bytes], &b.pixels[std::size_t(rowB) * bytes], bytes) == 0;
}

TEST(HudPacking, EveryRowADrawnPixelFiltersIsPackedWithItsTexels) {
  struct Case {
    const char* name;
    int width, height;
    std::initializer_list<int> rows;
  };
  // A bar at the screen's bottom edge, a panel at its top whose filter wraps to row 0,
  // and rows in the picture's hidden bottom quarter, which are never drawn.
  const Case cases[] = {
      {"bottom bar", 64, 64, {16, 17, 18}},
      {"top panel wrapping", 32, 64, {62, 63}},
      {"both, and hidden rows", 64, 128, {3, 32, 33, 90, 127}},
      {"game's size", 1024, 1024, {256, 270, 289, 980, 1023}},
  };
  for (const Case& c : cases) {
    const render::RgbaPicture picture = pictureWithRows(c.width, c.height, c.rows);
    const render::PackedHud packed = render::packHud(picture);
    const render::HudLayout& layout = packed.layout;
    ASSERT_EQ(layout.bands.size(), render::hudPartsOf(picture).size()) << c.name;
    ASSERT_FALSE(layout.bands.empty()) << c.name;
    EXPECT_EQ(layout.pictureHeight, c.height) << c.name;
    EXPECT_EQ(packed.texture.height, layout.packedHeight) << c.name;
    EXPECT_EQ(layout.packedHeight & (layout.packedHeight - 1), 0) << c.name << ": not a power of two";
    EXPECT_EQ(packed.texture.width, c.width) << c.name;
    EXPECT_LT(packed.texture.pixels.size(), picture.pixels.size()) << c.name;
    for (const render::HudBand& band : layout.bands) {
      // Every sample inside the band's rectangle, edges included, in quarter pixels.
      for (double y = band.screen.y0; y <= band.screen.y1; y += 0.25) {
        const double v = c.height * (0.25 + 0.75 * y / 768.0);
        for (int row = int(std::floor(v - 0.5)); row <= int(std::floor(v - 0.5)) + 1; ++row) {
          const int packedRow = row + band.rowShift;
          ASSERT_GE(packedRow, 0) << c.name << " y " << y;
          ASSERT_LT(packedRow, layout.packedHeight) << c.name << " y " << y;
          EXPECT_TRUE(sameRow(picture, (row % c.height + c.height) % c.height, packed.texture, packedRow))
              << c.name << ": picture row " << row << " not at packed row " << packedRow;
        }
      }
    }
  }
}

TEST(HudPacking, AnEmptyOrMissingPictureDrawsNothing) {
  for (const render::RgbaPicture& picture :
       {pictureWithRows(64, 64, {}), pictureWithRows(64, 64, {2, 5}), render::readRawRgba("no/such/interface.dat")}) {
    const render::PackedHud packed = render::packHud(picture);
    EXPECT_TRUE(packed.layout.bands.empty());
    EXPECT_EQ(packed.texture.width, 1);
    EXPECT_EQ(packed.texture.height, 1);
    EXPECT_EQ(packed.texture.pixels.size(), 4u);
  }
}

}  // namespace
