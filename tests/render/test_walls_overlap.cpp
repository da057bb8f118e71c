// The wall quads as drawn: flat tops overlapping in one plane are cut so that every
// point of them is drawn once, with the coordinates of the earliest top there, pieces
// meeting corner to corner; every other quad is drawn as the map has it, in its order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "render/walls.h"

namespace {

using levelfiles::WallQuad;

// A top over [x0, x1] x [z0, z1] at height y, corners and coordinates in the order the
// editor gives a wall box's top (u along x, v against z).
WallQuad top(float x0, float x1, float z0, float z1, float y = 1, float ny = 1) {
  WallQuad q{};
  q.normal[1] = ny;
  const float pos[4][3] = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
  const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  std::memcpy(q.pos, pos, sizeof pos);
  std::memcpy(q.uv, uv, sizeof uv);
  return q;
}

// A side facing +z.
WallQuad side(float x0, float x1, float z) {
  WallQuad q{};
  q.normal[2] = 1;
  const float pos[4][3] = {{x0, -1, z}, {x1, -1, z}, {x1, 1, z}, {x0, 1, z}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::memcpy(q.pos, pos, sizeof pos);
  std::memcpy(q.uv, uv, sizeof uv);
  return q;
}

bool same(const WallQuad& a, const WallQuad& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool flat(const WallQuad& q) { return q.normal[0] == 0 && q.normal[2] == 0; }

struct Extent {
  float x0, x1, z0, z1;
};
Extent extent(const WallQuad& q) {
  Extent e{q.pos[0][0], q.pos[0][0], q.pos[0][2], q.pos[0][2]};
  for (const auto& p : q.pos) {
    e.x0 = std::min(e.x0, p[0]), e.x1 = std::max(e.x1, p[0]);
    e.z0 = std::min(e.z0, p[2]), e.z1 = std::max(e.z1, p[2]);
  }
  return e;
}
bool inside(const Extent& e, float x, float z) { return e.x0 < x && x < e.x1 && e.z0 < z && z < e.z1; }

// A top's coordinates at (x, z), from its triangles' plane through three corners.
std::array<float, 2> uvAt(const WallQuad& q, float x, float z) {
  const float ax = q.pos[1][0] - q.pos[0][0], az = q.pos[1][2] - q.pos[0][2];
  const float bx = q.pos[3][0] - q.pos[0][0], bz = q.pos[3][2] - q.pos[0][2];
  const float det = ax * bz - az * bx;
  const float px = x - q.pos[0][0], pz = z - q.pos[0][2];
  const float s = (px * bz - pz * bx) / det, t = (ax * pz - az * px) / det;
  std::array<float, 2> uv{};
  for (int c = 0; c < 2; ++c) uv[std::size_t(c)] = q.uv[0][c] + s * (q.uv[1][c] - q.uv[0][c]) + t * (q.uv[3][c] - q.uv[0][c]);
  return uv;
}

struct Case {
  std::string name;
  std::vector<WallQuad> walls;
  std::size_t cut;  // how many of the map's quads are cut
};

TEST(DrawnWallQuads, OverlappingTopsAreDrawnOnceWithTheEarliestTopsCoordinates) {
  const std::vector<Case> cases = {
      // Two bars of a cell crossing, with the sides of one.
      {"cross", {side(-1, 1, 0.5f), top(-1, 1, -0.5f, 0.5f), top(-0.5f, 0.5f, -1, 1), side(-1, 1, -0.5f)}, 2},
      // A corner of a wall: bars reaching east and south only; then the next cell's
      // bar, which only touches them.
      {"corner", {top(-0.5f, 1, -0.5f, 0.5f), top(-0.5f, 0.5f, -0.5f, 1), top(1, 3, -0.5f, 0.5f)}, 2},
      // The same top twice, and a third crossing both.
      {"twice", {top(0, 2, 0, 1), top(0, 2, 0, 1), top(0.5f, 1, -1, 2)}, 3},
      // Overlapping in plan only: at another height, or facing down.
      {"apart", {top(0, 2, 0, 1), top(0, 1, 0, 2, 1.5f), top(0, 1, 0, 2, 1, -1)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WallQuad> drawn = render::drawnWallQuads(c.walls);
    // Quads not cut come out as they were, in the map's order.
    std::size_t kept = 0, at = 0;
    for (const WallQuad& q : c.walls) {
      const auto found = std::find_if(drawn.begin() + long(at), drawn.end(), [&](const WallQuad& d) { return same(d, q); });
      if (found != drawn.end()) {
        ++kept;
        at = std::size_t(found - drawn.begin()) + 1;
      }
    }
    EXPECT_EQ(kept, c.walls.size() - c.cut);
    // Every point of every top: drawn by one piece, facing and at the height of the
    // earliest top there, with its coordinates.
    for (float x = -1.49f; x < 3.5f; x += 0.1f)
      for (float z = -1.49f; z < 2.5f; z += 0.1f) {
        for (float y : {1.0f, 1.5f})
          for (float ny : {1.0f, -1.0f}) {
            const WallQuad* earliest = nullptr;
            for (const WallQuad& q : c.walls)
              if (!earliest && flat(q) && q.pos[0][1] == y && q.normal[1] == ny && inside(extent(q), x, z)) earliest = &q;
            int pieces = 0;
            for (const WallQuad& d : drawn) {
              if (!flat(d) || d.pos[0][1] != y || d.normal[1] != ny || !inside(extent(d), x, z)) continue;
              ++pieces;
              ASSERT_NE(earliest, nullptr) << "a piece outside every top at " << x << ", " << z;
              const auto want = uvAt(*earliest, x, z), got = uvAt(d, x, z);
              EXPECT_NEAR(got[0], want[0], 1e-5f) << x << ", " << z;
              EXPECT_NEAR(got[1], want[1], 1e-5f) << x << ", " << z;
            }
            EXPECT_EQ(pieces, earliest ? 1 : 0) << "at " << x << ", " << z << ", height " << y;
          }
      }
    // No piece's corner lies inside the edge of another piece of its plane: the
    // rasteriser then covers the seam exactly once.
    for (const WallQuad& a : drawn)
      for (const WallQuad& b : drawn) {
        if (&a == &b || !flat(a) || !flat(b) || a.pos[0][1] != b.pos[0][1] || a.normal[1] != b.normal[1]) continue;
        const Extent e = extent(b);
        for (const auto& p : a.pos) {
          const bool onXEdge = (p[0] == e.x0 || p[0] == e.x1) && e.z0 < p[2] && p[2] < e.z1;
          const bool onZEdge = (p[2] == e.z0 || p[2] == e.z1) && e.x0 < p[0] && p[0] < e.x1;
          EXPECT_FALSE(onXEdge || onZEdge) << "a corner at " << p[0] << ", " << p[2] << " inside an edge";
        }
      }
  }
}

}  // namespace
