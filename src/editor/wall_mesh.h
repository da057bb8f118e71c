#pragma once
// Wall geometry for the map file: the wall cells become bars and posts that join up.
#include <cstdint>
#include <vector>

#include "editor/editor_grid.h"
#include "levelfiles/map_format.h"

namespace editor {

struct WallCell {
  int16_t x;
  int16_t y;
  bool operator==(const WallCell&) const = default;
};
using WallGroup = std::vector<WallCell>;

struct WallMesh {
  std::vector<WallGroup> groups;             // connected wall runs, in scan order
  std::vector<levelfiles::WallQuad> quads;   // written after the cells, in this order
};

struct WallFaces {
  bool plusZ = false;
  bool minusZ = false;
  bool plusX = false;
  bool minusX = false;
  bool top = false;
};

// Appends the chosen faces of one box around cell (x, y); extents east, south, west,
// north are measured from the cell centre at (2x, 0, 2y), height -1..1.
void emitWallBox(std::vector<levelfiles::WallQuad>& quads, float e, float s, float w, float n,
                 int16_t x, int16_t y, WallFaces faces);

// Builds groups and quads from the cells that hold "Wall / Fence".
WallMesh buildWallMesh(const EditorGrid& grid);

}  // namespace editor
