/*
 * Turns the grid's wall cells into wall geometry. buildWallMesh marks the wall cells and
 * flood-fills them into 4-connected groups, scanning with x outer and y inner. It then walks each
 * group in order and lets emitCell choose bar and post boxes from each cell's four neighbours.
 * emitWallBox writes the chosen faces of a box as quads placed 2 units apart per cell, so the
 * quads follow group order.
 */
#include "editor/wall_mesh.h"

#include <array>

#include "editor/brushes.h"

namespace editor {
namespace {

using levelfiles::cellIndex;
using levelfiles::kCellCount;
using levelfiles::kGridSize;
using levelfiles::WallQuad;
using Flags = std::array<uint8_t, kCellCount>;

struct Vertex {
  float x, y, z;
};

void pushQuad(std::vector<WallQuad>& quads, float nx, float ny, float nz,
              const std::array<Vertex, 4>& v, const float (&uv)[4][2], int16_t cx, int16_t cy) {
  WallQuad q{};
  q.normal[0] = nx;
  q.normal[1] = ny;
  q.normal[2] = nz;
  for (int i = 0; i < 4; ++i) {
    q.uv[i][0] = uv[i][0];
    q.uv[i][1] = uv[i][1];
    // Cell (cx, cy) is shifted by 2 units per cell along x and z; y is left as given.
    q.pos[i][0] = v[i].x + 2.0f * static_cast<float>(cx);
    q.pos[i][1] = v[i].y;
    q.pos[i][2] = v[i].z + 2.0f * static_cast<float>(cy);
  }
  quads.push_back(q);
}

// Depth-first, neighbours west, east, north, then south as a loop rather than a call,
// so the groups come out in the order the file has always had.
void visit(int x, int y, Flags& work, WallGroup& group) {
  // A cell's flag is cleared before its neighbours are tried, so each wall cell joins one group
  // exactly once. The south step reuses the loop, so it runs after the west, east and north
  // branches have finished.
  for (;;) {
    group.push_back(WallCell{static_cast<int16_t>(x), static_cast<int16_t>(y)});
    work[cellIndex(x, y)] = 0;
    if (x > 0 && work[cellIndex(x - 1, y)]) visit(x - 1, y, work, group);
    if (x < kGridSize - 1 && work[cellIndex(x + 1, y)]) visit(x + 1, y, work, group);
    if (y > 0 && work[cellIndex(x, y - 1)]) visit(x, y - 1, work, group);
    if (y < kGridSize - 1 && work[cellIndex(x, y + 1)]) {
      ++y;
      continue;
    }
    return;
  }
}

// Box extents (e, s, w, n).
struct Box {
  // Cells are 2 apart, so an extent of 1 reaches the cell's border and 0.5 stays within a 1-wide
  // core; for example, kXBarEast runs from the core to the east border.
  float e, s, w, n;
};
constexpr Box kXBar{1, 0.5f, 1, 0.5f};
constexpr Box kXBarEast{1, 0.5f, 0.5f, 0.5f};
constexpr Box kXBarWest{0.5f, 0.5f, 1, 0.5f};
constexpr Box kZBar{0.5f, 1, 0.5f, 1};
constexpr Box kZBarSouth{0.5f, 1, 0.5f, 0.5f};
constexpr Box kZBarNorth{0.5f, 0.5f, 0.5f, 1};
constexpr Box kPost{0.5f, 0.5f, 0.5f, 0.5f};

// Each bar draws only its two long sides and its top. Where an X bar and a Z bar meet, each one's
// long sides cover the other's open ends.
constexpr WallFaces kSidesZ{true, true, false, false, true};  // +z, -z, top
constexpr WallFaces kSidesX{false, false, true, true, true};  // +x, -x, top

void emit(std::vector<WallQuad>& quads, const Box& b, int16_t x, int16_t y, WallFaces f) {
  emitWallBox(quads, b.e, b.s, b.w, b.n, x, y, f);
}

void emitCell(std::vector<WallQuad>& quads, const Flags& walls, int16_t x, int16_t y) {
  // Neighbours outside the grid count as no wall.
  const bool W = x > 0 && walls[cellIndex(x - 1, y)];
  const bool E = x < kGridSize - 1 && walls[cellIndex(x + 1, y)];
  const bool N = y > 0 && walls[cellIndex(x, y - 1)];
  const bool S = y < kGridSize - 1 && walls[cellIndex(x, y + 1)];
  struct Row {
    bool when;
    Box first;
    Box second;
  };
  // Cells with a horizontal and a vertical neighbour: a bar each way, first match wins.
  const Row pairs[] = {
      {W && E && N && S, kXBar, kZBar},           {W && E && S, kXBar, kZBarSouth},
      {W && E && N, kXBar, kZBarNorth},           {E && N && S, kXBarEast, kZBar},
      {W && N && S, kXBarWest, kZBar},            {E && S, kXBarEast, kZBarSouth},
      {E && N, kXBarEast, kZBarNorth},            {W && N, kXBarWest, kZBarNorth},
      {W && S, kXBarWest, kZBarSouth},
  };
  // The first true row wins, so the full cross comes before its three-neighbour subsets. For
  // example, with W, E and S a cell gets a full X bar plus a Z bar from the core to the south
  // border.
  for (const Row& row : pairs) {
    if (row.when) {
      emit(quads, row.first, x, y, kSidesZ);
      emit(quads, row.second, x, y, kSidesX);
      return;
    }
  }
  // With neighbours on at most one axis, the first true branch picks a bar and leaves out one
  // face: W or the east border drops -x, E or the west border drops +x, N or the south border
  // drops -z, S or the north border drops +z. A cell with only W and E takes the W branch. An
  // inner cell with no wall neighbour gets a post with all five faces.
  if (W || x == kGridSize - 1) emit(quads, kXBar, x, y, {true, true, true, false, true});
  else if (E || x == 0) emit(quads, kXBar, x, y, {true, true, false, true, true});
  else if (N || y == kGridSize - 1) emit(quads, kZBar, x, y, {true, false, true, true, true});
  else if (S || y == 0) emit(quads, kZBar, x, y, {false, true, true, true, true});
  else emit(quads, kPost, x, y, {true, true, true, true, true});
}

}  // namespace

void emitWallBox(std::vector<WallQuad>& quads, float e, float s, float w, float n, int16_t x,
                 int16_t y, WallFaces faces) {
  // Each face lists its four corners in a fixed winding with a matching UV set; heights run from
  // -1 to 1, and the top sits at y = 1.
  static constexpr float kUvA[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static constexpr float kUvB[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
  static constexpr float kUvTop[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  if (faces.plusZ)
    pushQuad(quads, 0, 0, 1, {{{-w, -1, s}, {e, -1, s}, {e, 1, s}, {-w, 1, s}}}, kUvA, x, y);
  if (faces.minusZ)
    pushQuad(quads, 0, 0, -1, {{{-w, -1, -n}, {-w, 1, -n}, {e, 1, -n}, {e, -1, -n}}}, kUvB, x, y);
  if (faces.plusX)
    pushQuad(quads, 1, 0, 0, {{{e, -1, -n}, {e, 1, -n}, {e, 1, s}, {e, -1, s}}}, kUvB, x, y);
  if (faces.minusX)
    pushQuad(quads, -1, 0, 0, {{{-w, -1, -n}, {-w, -1, s}, {-w, 1, s}, {-w, 1, -n}}}, kUvA, x, y);
  if (faces.top)
    pushQuad(quads, 0, 1, 0, {{{-w, 1, -n}, {-w, 1, s}, {e, 1, s}, {e, 1, -n}}}, kUvTop, x, y);
}

WallMesh buildWallMesh(const EditorGrid& grid) {
  Flags walls{};
  // walls stays whole for emitCell's neighbour tests, while visit clears work as it goes.
  for (int i = 0; i < kCellCount; ++i) walls[i] = grid.codes[i] == kWallCode ? 1 : 0;
  Flags work = walls;

  WallMesh mesh;
  for (int x = 0; x < kGridSize; ++x) {
    for (int y = 0; y < kGridSize; ++y) {
      if (!work[cellIndex(x, y)]) continue;
      mesh.groups.emplace_back();
      visit(x, y, work, mesh.groups.back());
    }
  }
  // Quads are emitted group by group, in visit order, only after all groups are known.
  for (const WallGroup& group : mesh.groups)
    for (const WallCell& c : group) emitCell(mesh.quads, walls, c.x, c.y);
  return mesh;
}

}  // namespace editor
