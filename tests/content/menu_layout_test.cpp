// The menus' own texts stay clear of the pictures drawn into the generated backdrop: the
// top ten's heading and rows must not cover the logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "menu/screen_rules.h"
#include "render/bitmap.h"

namespace {

// The logo's box in the virtual screen: the rows of the backdrop's largest band of the
// logo's orange and yellow (its outline is dark, so the box is widened by a margin).
menu::ScreenBox logoBox(const render::RgbImage& img) {
  std::vector<int> rowCount(static_cast<size_t>(img.height), 0);
  std::vector<int> rowMin(static_cast<size_t>(img.height), img.width), rowMax(static_cast<size_t>(img.height), -1);
  for (int y = 0; y < img.height; ++y) {
    // Rows are stored bottom row first; y here runs down from the top.
    const uint8_t* row = img.pixels.data() + static_cast<size_t>(img.height - 1 - y) * img.width * 3;
    for (int x = 0; x < img.width; ++x) {
      const int r = row[3 * x], b = row[3 * x + 2];
      if (r > 150 && r - b > 64) {
        ++rowCount[static_cast<size_t>(y)];
        rowMin[static_cast<size_t>(y)] = std::min(rowMin[static_cast<size_t>(y)], x);
        rowMax[static_cast<size_t>(y)] = std::max(rowMax[static_cast<size_t>(y)], x);
      }
    }
  }
  // Bands of rows with such pixels, apart by more than a glyph's gap.
  int bestTop = -1, bestBottom = -1, bestCount = 0;
  for (int y = 0; y < img.height;) {
    if (rowCount[static_cast<size_t>(y)] == 0) {
      ++y;
      continue;
    }
    int top = y, bottom = y, count = 0, gap = 0;
    for (; y < img.height && gap < 16; ++y) {
      if (rowCount[static_cast<size_t>(y)] == 0) {
        ++gap;
        continue;
      }
      gap = 0;
      bottom = y;
      count += rowCount[static_cast<size_t>(y)];
    }
    if (count > bestCount) bestTop = top, bestBottom = bottom, bestCount = count;
  }
  if (bestCount == 0) return {};
  int left = img.width, right = 0;
  for (int y = bestTop; y <= bestBottom; ++y) {
    if (rowMax[static_cast<size_t>(y)] < 0) continue;
    left = std::min(left, rowMin[static_cast<size_t>(y)]);
    right = std::max(right, rowMax[static_cast<size_t>(y)]);
  }
  // To the virtual screen (the picture is stored at a power-of-two height), with the outline.
  const double sx = 1024.0 / img.width, sy = 768.0 / img.height;
  constexpr int kOutline = 10;
  const int x0 = static_cast<int>(left * sx) - kOutline, x1 = static_cast<int>((right + 1) * sx) + kOutline;
  const int y0 = static_cast<int>(bestTop * sy) - kOutline, y1 = static_cast<int>((bestBottom + 1) * sy) + kOutline;
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(MenuLayout, TopTenRowsStayClearOfTheBackdropLogo) {
  const auto backdrop = render::loadBitmapRgb(std::string(KORVANA_GAME_DIR_PATH) + "/grafika/menu.bmp", true);
  ASSERT_TRUE(backdrop) << "no generated backdrop in " << KORVANA_GAME_DIR_PATH;
  const menu::ScreenBox logo = logoBox(*backdrop);
  // The logo is a large band across the top of the picture.
  ASSERT_GT(logo.width, 400);
  ASSERT_GT(logo.height, 60);
  ASSERT_LT(logo.y, 300);
  EXPECT_FALSE(menu::topTenHeadingBox().overlaps(logo));
  for (int row = 0; row < 10; ++row) {
    const menu::ScreenBox box = menu::topTenRowBox(row);
    EXPECT_FALSE(box.overlaps(logo)) << "row " << row << " at y " << box.y << ", logo " << logo.y << ".."
                                     << logo.y + logo.height;
    // The Back button below the rows keeps its place too.
    EXPECT_LE(box.y + box.height, 580) << "row " << row;
  }
  // The old layout's first row (y 180, scale 2) ran into it: the check sees such a row.
  EXPECT_TRUE((menu::ScreenBox{244, 180, 520, 32}.overlaps(logo)));
}

}  // namespace
