/*
 * Holds the edited map as one brush code per cell and turns pointer and menu actions into changes
 * of it. Pixels become cells, and drags become runs of cells. Painting, flood filling and
 * mirroring all skip the jail block x 8..16, y 23..24, whose codes only restoreJailBlock sets.
 * Index arithmetic here takes x as index / 25 and y as index % 25, matching cellIndex.
 */
#include "editor/editor_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/brush_palette.h"
#include "editor/brushes.h"
#include "levelfiles/map_format.h"

namespace editor {

using levelfiles::kCellCount;
using levelfiles::kGridSize;

EditorGrid::EditorGrid() { resetGrid(*this); }

// Example: 0 or less picks index 0 (one convict), and 12 picks index 8 (nine).
int MapSettings::convictsIndexFor(int64_t convictsPerCar) {
  return static_cast<int>(std::clamp<int64_t>(convictsPerCar - 1, 0, kConvictsChoices - 1));
}

// Division truncates toward zero. So 2750 ms gives 1750 / 500 = 3, which reads back as 2500 ms.
// 900 ms gives index 0.
int MapSettings::speedIndexFor(int64_t escapeSpeedMs) {
  // Inside the range the step below is taken, as the lists always did; outside it the end.
  return static_cast<int>(std::clamp<int64_t>((escapeSpeedMs - 1000) / 500, 0, kSpeedChoices - 1));
}

bool isProtectedCell(int x, int y) { return x >= 8 && x <= 16 && y >= 23 && y <= 24; }
bool isGateCell(int x, int y) { return x == 12 && y == 23; }
bool isJailCell(int x, int y) { return isProtectedCell(x, y) && !isGateCell(x, y); }

void resetGrid(EditorGrid& grid) {
  grid.codes.fill(kNothingCode);
  restoreJailBlock(grid);
}

void readyNewGrid(EditorGrid& grid) {
  grid.codes.fill(kWallCode);
  restoreJailBlock(grid);
  grid.at(12, 22) = kNothingCode;
}

void restoreJailBlock(EditorGrid& grid) {
  for (int x = 8; x <= 16; ++x)
    for (int y = 23; y <= 24; ++y) grid.at(x, y) = isGateCell(x, y) ? kNothingCode : kJailCode;
}

int hitTestCell(int px, int py) {
  // The window reports 16-bit unsigned coordinates; a negative value is far outside.
  if (px < 0 || py < 0) return -1;
  // Example: px 34 gives x = 29 / 28 = 1 with remainder 1, a cell. px 33 gives remainder 0, the
  // line between columns 0 and 1.
  const int x = (px - kGridOrigin) / kCellPixels;
  const int y = (py - kGridOrigin) / kCellPixels;
  if (x >= kGridSize || y >= kGridSize) return -1;
  if (px - kGridOrigin - x * kCellPixels == 0 || py - kGridOrigin - y * kCellPixels == 0) return -1;
  // This is needed beside the remainder test: for px 1..4, the negative px - 5 truncates to column
  // 0 instead of failing.
  if (px <= kGridOrigin || py <= kGridOrigin) return -1;
  return levelfiles::cellIndex(x, y);
}

std::vector<int> cellsAlong(int x0, int y0, int x1, int y1) {
  // One sample per pixel of the longer axis: a cell is at least 27 pixels wide, so no
  // cell the line crosses is stepped over.
  std::vector<int> cells;
  // Example: from (10, 10) to (70, 20) takes 60 steps, so 61 samples. Zero steps samples the start
  // pixel once.
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    const int px = steps == 0 ? x0 : x0 + static_cast<int>(std::lround(double(x1 - x0) * i / steps));
    const int py = steps == 0 ? y0 : y0 + static_cast<int>(std::lround(double(y1 - y0) * i / steps));
    const int cell = hitTestCell(px, py);
    // Samples on a border line give -1 and are skipped. Consecutive samples in one cell add it
    // once.
    if (cell >= 0 && (cells.empty() || cells.back() != cell)) cells.push_back(cell);
  }
  return cells;
}

bool paintCell(EditorGrid& grid, int index, uint8_t brush, bool leftDown, bool rightDown) {
  if (index < 0 || index >= kCellCount) return false;
  if (isProtectedCell(index / kGridSize, index % kGridSize)) return false;
  const uint8_t before = grid.codes[index];
  // Codes 21 and above, the jail code included, paint as Nothing. With both buttons down, the
  // erase below wins.
  if (leftDown) grid.codes[index] = brush < kBrushCount ? brush : kNothingCode;
  if (rightDown) grid.codes[index] = kNothingCode;
  return grid.codes[index] != before;
}

std::vector<int> fillArea(const EditorGrid& grid, int index) {
  if (index < 0 || index >= kCellCount || isProtectedCell(index / kGridSize, index % kGridSize)) return {};
  const uint8_t code = grid.codes[index];
  std::vector<int> area{index};
  std::vector<bool> in(kCellCount, false);
  in[index] = true;
  // area doubles as the breadth-first queue: i walks it while neighbours are appended. in marks
  // cells already taken, so none is added twice.
  for (size_t i = 0; i < area.size(); ++i) {
    const int x = area[i] / kGridSize, y = area[i] % kGridSize;
    for (int d = 0; d < 4; ++d) {
      const int nx = x + levelfiles::kDirDx[d], ny = y + levelfiles::kDirDy[d];
      if (!levelfiles::inGrid(nx, ny) || isProtectedCell(nx, ny)) continue;
      const int n = levelfiles::cellIndex(nx, ny);
      if (in[n] || grid.codes[n] != code) continue;
      in[n] = true;
      area.push_back(n);
    }
  }
  return area;
}

uint8_t mirroredCode(uint8_t code, bool leftRight) {
  // The heading sets of the arrow brushes (0 down, 1 left, 2 up, 3 right), as bits.
  const std::vector<int> order = arrowTurnOrder(code);
  if (order.empty()) return code;
  // Turns a heading list into a 4-bit set. With mirror set, left-right swaps headings 1 and 3, and
  // up-down swaps 0 and 2. Example: {3} mirrored left-right becomes bit 1.
  const auto bits = [](const std::vector<int>& headings, bool mirror, bool lr) {
    int out = 0;
    for (int h : headings) {
      int m = h;
      if (mirror && lr && (h == 1 || h == 3)) m = 4 - h;
      if (mirror && !lr && (h == 0 || h == 2)) m = 2 - h;
      out |= 1 << m;
    }
    return out;
  };
  const int wanted = bits(order, true, leftRight);
  const bool fixed = groupOf(code) == BrushGroup::FixedArrows;
  // Matches by heading set only, within the same group (fixed or turning). With no match, the code
  // is kept.
  for (int other = 0; other < kBrushCount; ++other) {
    const std::vector<int> o = arrowTurnOrder(uint8_t(other));
    if (!o.empty() && (groupOf(uint8_t(other)) == BrushGroup::FixedArrows) == fixed && bits(o, false, leftRight) == wanted)
      return uint8_t(other);
  }
  return code;
}

EditorGrid mirroredGrid(const EditorGrid& grid, bool leftRight) {
  EditorGrid out = grid;
  for (int x = 0; x < kGridSize; ++x)
    for (int y = 0; y < kGridSize; ++y) {
      if (isProtectedCell(x, y)) continue;
      int sx = x, sy = y;
      // Left-right reads column 24 - x, so x 3 reads x 21. Up-down reads row 22 - y for rows
      // 1..21, so row 1 reads row 21 and row 11 reads itself. Rows 0 and 22..24 keep their copied
      // codes.
      if (leftRight) sx = kGridSize - 1 - x;
      else if (y >= 1 && y <= 21) sy = 22 - y;
      else continue;
      if (isProtectedCell(sx, sy)) continue;
      // Reads from the source grid, never from out, so swapped pairs do not overwrite each other.
      out.at(x, y) = mirroredCode(grid.at(sx, sy), leftRight);
    }
  return out;
}

}  // namespace editor
