#include "editor/editor_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/brushes.h"

namespace editor {

using levelfiles::kCellCount;
using levelfiles::kGridSize;

EditorGrid::EditorGrid() { resetGrid(*this); }

int MapSettings::convictsIndexFor(int64_t convictsPerCar) {
  return static_cast<int>(std::clamp<int64_t>(convictsPerCar - 1, 0, kConvictsChoices - 1));
}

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
  const int x = (px - kGridOrigin) / kCellPixels;
  const int y = (py - kGridOrigin) / kCellPixels;
  if (x >= kGridSize || y >= kGridSize) return -1;
  if (px - kGridOrigin - x * kCellPixels == 0 || py - kGridOrigin - y * kCellPixels == 0) return -1;
  if (px <= kGridOrigin || py <= kGridOrigin) return -1;
  return levelfiles::cellIndex(x, y);
}

std::vector<int> cellsAlong(int x0, int y0, int x1, int y1) {
  // One sample per pixel of the longer axis: a cell is at least 27 pixels wide, so no
  // cell the line crosses is stepped over.
  std::vector<int> cells;
  const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int i = 0; i <= steps; ++i) {
    const int px = steps == 0 ? x0 : x0 + static_cast<int>(std::lround(double(x1 - x0) * i / steps));
    const int py = steps == 0 ? y0 : y0 + static_cast<int>(std::lround(double(y1 - y0) * i / steps));
    const int cell = hitTestCell(px, py);
    if (cell >= 0 && (cells.empty() || cells.back() != cell)) cells.push_back(cell);
  }
  return cells;
}

bool paintCell(EditorGrid& grid, int index, uint8_t brush, bool leftDown, bool rightDown) {
  if (index < 0 || index >= kCellCount) return false;
  if (isProtectedCell(index / kGridSize, index % kGridSize)) return false;
  const uint8_t before = grid.codes[index];
  if (leftDown) grid.codes[index] = brush < kBrushCount ? brush : kNothingCode;
  if (rightDown) grid.codes[index] = kNothingCode;
  return grid.codes[index] != before;
}

}  // namespace editor
