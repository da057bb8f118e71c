/*
 * Tests the editor's 25 by 25 grid model: resetting it to open floor with the jail strip, turning
 * pixel positions into cell indices, and painting cells with the left and right buttons. Each case
 * starts from a fresh EditorGrid and compares cell codes.
 */
#include <gtest/gtest.h>

#include "editor/brushes.h"
#include "editor/editor_grid.h"

namespace {

using editor::EditorGrid;

TEST(EditorGridTest, ResetPutsTheJailAndAnOpenGate) {
  EditorGrid g;
  g.codes.fill(editor::kWallCode);
  editor::resetGrid(g);
  int jail = 0;
  for (int x = 0; x < 25; ++x)
    for (int y = 0; y < 25; ++y) {
      // The jail is columns 8 to 16 of rows 23 and 24, which is 18 cells, less the gate at (12,
      // 23), giving 17.
      const bool jailCell = x >= 8 && x <= 16 && y >= 23 && !(x == 12 && y == 23);
      EXPECT_EQ(g.at(x, y), jailCell ? editor::kJailCode : editor::kNothingCode) << x << "," << y;
      jail += jailCell;
    }
  EXPECT_EQ(jail, 17);
  EXPECT_EQ(g.codes[levelfiles::cellIndex(12, 23)], 0);
}

TEST(EditorGridTest, HitTestHasStrictBorders) {
  struct Row {
    int px, py, index;
  };
  // Cells start at pixel 6 and step 28 pixels, and the index is column times 25 plus row. For
  // example, (34, 10) is column 1, row 0, so index 25.
  const Row rows[] = {
      {6, 6, 0},      {32, 32, 0},   {5, 10, -1},    {10, 5, -1},    {33, 10, -1},   {34, 10, 25},
      {10, 33, -1},   {10, 34, 1},   {704, 704, 624}, {705, 10, -1}, {10, 705, -1},  {4, 4, -1},
      {-1, 10, -1},   {10, -30, -1}, {900, 10, -1},  {65535, 65535, -1}, {5 + 28 * 12 + 1, 5 + 28 * 23 + 1, 12 * 25 + 23},
  };
  for (const Row& r : rows) EXPECT_EQ(editor::hitTestCell(r.px, r.py), r.index) << r.px << "," << r.py;
}

TEST(EditorGridTest, PaintLeftThenRightAndNeverTheJail) {
  struct Row {
    int x, y;
    bool left, right;
    uint8_t expected;
  };
  const Row rows[] = {
      {0, 0, true, false, 14},  {0, 0, false, true, 0},  {0, 0, true, true, 0},
      {0, 0, false, false, 11}, {12, 23, true, false, 0}, {12, 23, false, true, 0},
      {8, 24, true, false, 21}, {16, 23, false, true, 21}, {7, 23, true, false, 14},
      {17, 24, true, false, 14}, {12, 22, true, false, 14},
  };
  for (const Row& r : rows) {
    EditorGrid g;
    // Protected cells keep their reset code, so any change there would come from paintCell.
    if (!editor::isProtectedCell(r.x, r.y)) g.at(r.x, r.y) = editor::kWallCode;
    editor::paintCell(g, levelfiles::cellIndex(r.x, r.y), 14, r.left, r.right);
    EXPECT_EQ(g.at(r.x, r.y), r.expected) << r.x << "," << r.y << " " << r.left << r.right;
  }
  EditorGrid g;
  // Indices outside 0 to 624 return false and leave every code as it was.
  EXPECT_FALSE(editor::paintCell(g, -1, 3, true, false));
  EXPECT_FALSE(editor::paintCell(g, 625, 3, true, false));
  EXPECT_EQ(g.codes, EditorGrid{}.codes);
}

}  // namespace
