#pragma once
// The map file's records as they lie in the inflated data and in memory.
#include <array>
#include <cstdint>
#include <vector>

namespace levelfiles {

inline constexpr int kGridSize = 25;
inline constexpr int kCellCount = kGridSize * kGridSize;
inline constexpr int kHeaderBytes = 8;
inline constexpr int kCellBytes = 12;
inline constexpr int kWallQuadBytes = 92;
inline constexpr int kFixedMapBytes = kHeaderBytes + kCellCount * kCellBytes;  // 7,508

inline constexpr uint8_t kNoArrow = 50;

// Direction codes 0..3: (0,+1), (-1,0), (0,-1), (+1,0).
inline constexpr int kDirDx[4] = {0, -1, 0, 1};
inline constexpr int kDirDy[4] = {1, 0, -1, 0};

// Car colours.
enum CarColour : uint8_t { Blue = 0, Black = 1, Green = 2, Red = 3, Yellow = 4 };

struct MapCell {
  uint8_t floor = 0;
  uint8_t wall = 0;
  uint8_t arrow = 0;
  uint8_t car = 0;
  uint8_t colour = 0;
  uint8_t arrowKind = 0;
  uint8_t heading = 0;
  uint8_t reserved = 0;
  float carShift = 0.0f;
};
static_assert(sizeof(MapCell) == kCellBytes);

struct WallQuad {
  float normal[3];
  float uv[4][2];
  float pos[4][3];
};
static_assert(sizeof(WallQuad) == kWallQuadBytes);

// Cell index as the file stores it: x outer, y inner.
constexpr int cellIndex(int x, int y) { return x * kGridSize + y; }
constexpr bool inGrid(int x, int y) { return x >= 0 && y >= 0 && x < kGridSize && y < kGridSize; }

// One map: header, grid and wall quads.
struct MapData {
  int32_t convictsPerCar = 0;
  int32_t escapeSpeedMs = 0;
  std::array<MapCell, kCellCount> cells{};
  std::vector<WallQuad> walls;

  MapCell& at(int x, int y) { return cells[cellIndex(x, y)]; }
  const MapCell& at(int x, int y) const { return cells[cellIndex(x, y)]; }
};

}  // namespace levelfiles
