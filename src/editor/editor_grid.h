#pragma once
// The map being edited: one BrushCode per cell plus the two level settings.
#include <array>
#include <cstdint>
#include <vector>

#include "levelfiles/map_format.h"

namespace editor {

inline constexpr int kConvictsChoices = 9;  // "1".."9"
inline constexpr int kSpeedChoices = 7;     // "1000".."4000" in steps of 500

// Pixel layout of the grid in the editor window.
inline constexpr int kCellPixels = 28;
inline constexpr int kGridOrigin = 5;

// Cell index x * 25 + y, x the column (0 left), y the row (0 top).
struct EditorGrid {
  std::array<uint8_t, levelfiles::kCellCount> codes{};

  EditorGrid();  // starts reset
  uint8_t& at(int x, int y) { return codes[levelfiles::cellIndex(x, y)]; }
  uint8_t at(int x, int y) const { return codes[levelfiles::cellIndex(x, y)]; }
};

// The selections of the two settings lists; a save writes what they show.
struct MapSettings {
  int convictsIndex = 0;  // 0..8, i + 1 convicts per car
  int speedIndex = 0;     // 0..6, 1000 + 500 i ms

  int32_t convictsPerCar() const { return convictsIndex + 1; }
  int32_t escapeSpeedMs() const { return (speedIndex + 2) * 500; }
  // Selections for stored header values; values off the lists pick the nearest entry.
  static int convictsIndexFor(int64_t convictsPerCar);
  static int speedIndexFor(int64_t escapeSpeedMs);
  bool operator==(const MapSettings&) const = default;
};

// The jail block: x 8..16, y 23..24, the gate cell (12, 23) included. Never painted.
bool isProtectedCell(int x, int y);
bool isGateCell(int x, int y);
// Jail cells proper: the block without the gate; they always hold kJailCode.
bool isJailCell(int x, int y);

// Jail cells to kJailCode, everything else (the gate too) to "Nothing".
void resetGrid(EditorGrid& grid);
// A new map, closed and ready to be carved: walls everywhere, the jail block with its
// walls, and the cell above the gate open.
void readyNewGrid(EditorGrid& grid);
// Puts the jail block back after the other cells were taken from a file.
void restoreJailBlock(EditorGrid& grid);

// The cell under a window pixel, borders strict (the lines at 5 + 28 k belong to no
// cell), or -1.
int hitTestCell(int px, int py);

// The cells a pointer passes moving in a straight line from (x0, y0) to (x1, y1), in
// window pixels, in the order it meets them, each once in a row, starting with the cell
// under (x0, y0); pixels on the lines between cells count for no cell. However far apart
// two reported positions are, the cells between them are all there.
std::vector<int> cellsAlong(int x0, int y0, int x1, int y1);

// One mouse movement over cell `index` with the given buttons down: the left button
// paints `brush`, then the right button erases. The jail block is never changed.
// Returns whether the cell's code changed.
bool paintCell(EditorGrid& grid, int index, uint8_t brush, bool leftDown, bool rightDown);

// The cells a fill from `index` paints: it and every cell joined to it side by side
// through cells of the same brush, the jail block never included. Empty for a cell of
// the jail block or off the grid.
std::vector<int> fillArea(const EditorGrid& grid, int index);

// The brush a cell of `code` becomes in a mirror image: arrows point the mirrored ways
// (left and right swapped, or up and down); anything else stays.
uint8_t mirroredCode(uint8_t code, bool leftRight);
// The map mirrored left-right (x to 24 - x, the whole grid) or up-down (y to 22 - y for
// the rows 1..21 between the top border and the jail's wall row, which stay, as does
// the jail block), each arrow turned with it. Cars take their way from the lane they
// end, so they follow on their own.
EditorGrid mirroredGrid(const EditorGrid& grid, bool leftRight);

}  // namespace editor
